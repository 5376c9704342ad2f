/*
 * Builds the demo database. seed() checks that the store is empty, opens one transaction, runs
 * seedAll() and then CardSeed::seed(), and rolls back and rethrows on any exception. seedAll()
 * creates access groups and departments first and keeps them in hashes by name, so user rows, HFEs
 * and the configuration can refer to them. addAdministrator() stores an administrator, finds or
 * creates the admin group for its level, grants that group its privileges and links the
 * administrator to it once.
 */
#include "host/testing/seed/DemoSeed.h"

#include "host/core/api/AdminPrivilegeStore.h"
#include "host/core/api/AuthorizationHelper.h"
#include "host/core/api/IGuestSettingsPage.h"
#include "host/core/api/IPublishCardsPage.h"
#include "host/core/api/IUploadPage.h"
#include "host/core/api/IEventListPage.h"
#include "host/client/ui/IUsersAndDepartmentsPage.h"
#include "host/core/api/Privilege.h"
#include "host/net/auth/AuthenticationService.h"
#include "host/core/entity/Entities.h"
#include "host/core/entity/EventQuery.h"
#include "host/core/entity/UserQuery.h"
#include "host/testing/seed/CardSeed.h"
#include "host/core/services/IEntityService.h"

#include <QHash>
#include <QStringList>

#include <stdexcept>

namespace vantor {
namespace host {

namespace {

// One door: the kind is stored as given and the serial becomes the door's external id; the office
// door has an empty serial.
struct DoorRow {
    const char* name;
    int kind;
    const char* serial;
};

// One user row. A null department leaves the user in no department, and the access group name must
// match a group created above.
struct UserRow {
    const char* firstName;
    const char* lastName;
    const char* department;
    const char* accessGroup;
    bool guest;
    bool active;
};

void seedAll(common::IEntityService& entities)
{
    // Groups are keyed by the name read back from the saved entity, which is the name just set.
    QHash<QString, std::shared_ptr<db::AccessGroup>> groups;
    for (const char* name : {"Everyone", "Office", "Warehouse", "Visitors"}) {
        auto group = entities.createInitialized<db::AccessGroup>();
        group->setName(QString::fromUtf8(name));
        group->save();
        groups.insert(group->getName(), group);
    }

    QHash<QString, std::shared_ptr<db::Department>> departments;
    for (const char* name : {"Administration", "Logistics", "Production", "Reception"}) {
        auto department = entities.createInitialized<db::Department>();
        department->setName(QString::fromUtf8(name));
        department->save();
        departments.insert(department->getName(), department);
    }

    const UserRow users[] = {
        {"Anna", "Kovács", "Administration", "Office", false, true},
        {"Bence", "Nagy", "Logistics", "Warehouse", false, true},
        {"Csilla", "Tóth", "Logistics", "Warehouse", false, true},
        {"Dániel", "Szabó", "Production", "Everyone", false, true},
        {"Eszter", "Horváth", "Production", "Everyone", false, true},
        {"Ferenc", "Varga", "Production", "Everyone", false, false},
        {"Gabriella", "Kiss", "Reception", "Office", false, true},
        {"Henrik", "Molnár", nullptr, "Everyone", false, true},
        {"Ilona", "Farkas", nullptr, "Visitors", true, true},
        {"József", "Balogh", nullptr, "Visitors", true, true},
    };
    // Non-guests get consecutive external ids that are pre-incremented in row order, so the first
    // row gets 1001 and the eighth non-guest gets 1008. Guests get no id and use up no number.
    int number = 1000;
    for (auto const& row : users) {
        auto user = entities.createInitialized<db::User>();
        user->setFirstName(QString::fromUtf8(row.firstName));
        user->setLastName(QString::fromUtf8(row.lastName));
        user->setIsGuest(row.guest);
        user->setIsActive(row.active);
        if (!row.guest)
            user->setExternalId(QString::number(++number));
        user->setAccessGroup(groups.value(QString::fromUtf8(row.accessGroup)));
        user->save();
        // The department is linked through the relation after the user is saved, so that the user
        // has an id.
        if (row.department)
            entities.link(db::RelationType::DepartmentUsersRelation,
                          departments.value(QString::fromUtf8(row.department))->getId(), user->getId(), nullptr);
    }

    const DoorRow doorRows[] = {
        {"Main entrance turnstile A", db::Door::TurnstileKind, "TG-0001"},
        {"Main entrance turnstile B", db::Door::TurnstileKind, "TG-0002"},
        {"Warehouse turnstile", db::Door::TurnstileKind, "TG-0003"},
        {"Office door", 1, ""},
    };
    QList<std::shared_ptr<db::Door>> doors;
    // Readers are numbered across all doors, not per door: four doors with two readers each give
    // Reader 1 to Reader 8.
    int readerNumber = 0;
    for (auto const& row : doorRows) {
        auto door = entities.createInitialized<db::Door>();
        door->setName(QString::fromUtf8(row.name));
        door->setKind(row.kind);
        door->setExternalId(QString::fromUtf8(row.serial));
        door->save();
        // Each door gets one reader for direction 1 and one for direction 2, and the direction is
        // stored on the link relation.
        for (int direction = 1; direction <= 2; ++direction) {
            auto reader = entities.createInitialized<db::Reader>();
            reader->setName(QStringLiteral("Reader %1").arg(++readerNumber));
            reader->save();
            db::DoorReaderRelation relation;
            relation.setDirection(direction);
            entities.link(db::RelationType::DoorReaderRelation, door->getId(), reader->getId(), &relation);
        }
        doors << door;
    }

    const struct {
        const char* name;
        int code;
    } categories[] = {{"Business meeting", 1}, {"Delivery", 2}, {"Maintenance", 3}, {"Job interview", 4}};
    for (auto const& row : categories) {
        auto category = entities.createInitialized<db::Selvaran_VisitorReasonCategory>();
        category->setName(QString::fromUtf8(row.name));
        category->setCode(row.code);
        category->save();
    }

    // New HFEs start at the newest event and user: they receive what comes after.
    auto shared = entities.shared_from_this();
    // These maxima are read after the users above are saved, so the seeded users count as already
    // received.
    const int lastEvent = db::EventQuery(shared).maxId();
    const int lastUser = db::UserQuery(shared).maxId();
    const struct {
        const char* url;
        const char* serial;
        QList<int> doorIndexes;
    } hfes[] = {{"https://127.0.0.1:9443", "HFE-NORTH-01", {0, 1}}, {"https://127.0.0.1:9444", "HFE-SOUTH-02", {2}}};
    // doorIndexes index the doors list in doorRows order. The first HFE gets the first two
    // turnstiles and the second gets the third; the office door belongs to no HFE.
    for (auto const& row : hfes) {
        auto hfe = entities.createInitialized<db::Selvaran_HFE>();
        hfe->setBaseURL(QString::fromUtf8(row.url));
        hfe->setSerialNumber(QString::fromUtf8(row.serial));
        hfe->setLastReceivedEventId(lastEvent);
        hfe->setLastReceivedUserId(lastUser);
        for (int index : row.doorIndexes)
            hfe->addDoor(doors[index]);
        hfe->save();
    }

    // The plug-in configuration starts with an empty key location and password and the "Everyone"
    // group.
    auto config = entities.createInitialized<db::Selvaran_Config>();
    config->setSslKeyLocation(QString());
    config->setPassword(QString());
    config->setAccessGroup(groups.value(QStringLiteral("Everyone")));
    config->save();
}

} // namespace

bool DemoSeed::seed(std::shared_ptr<common::IEntityService> const& entityService)
{
    // A null service throws instead of returning false, because false means only that data already
    // exists.
    if (!entityService)
        throw std::invalid_argument("DemoSeed::seed needs an entity service");
    // Any one user, door or HFE leaves the store untouched.
    if (!entityService->getAll<db::User>().isEmpty() || !entityService->getAll<db::Door>().isEmpty() ||
        !entityService->getAll<db::Selvaran_HFE>().isEmpty())
        return false;
    entityService->beginTransaction();
    try {
        // CardSeed then finds the departments, categories and access groups made here and reuses
        // them. Its guest-type check passes because seedAll creates no guest types.
        seedAll(*entityService);
        // The card-publishing dialog's data: card types and cards, guest types with
        // ticket rules, visitor companies, guests.
        CardSeed::seed(entityService);
        entityService->commitTransaction();
    } catch (...) {
        // Any exception, including one from CardSeed, undoes the whole seed and reaches the caller
        // unchanged.
        entityService->rollbackTransaction();
        throw;
    }
    return true;
}

void DemoSeed::addAdministrator(std::shared_ptr<common::IEntityService> const& entityService,
                                common::AuthenticationService& authenticationService, QString const& userName,
                                QString const& password, db::AdminPrivilegeAccessLevel level)
{
    authenticationService.createAdministrator(userName, password);
    // The administrator is read back by name, and if it is not found the method throws before any
    // group or privilege is touched.
    auto admin = common::AuthorizationHelper::getAdmin(entityService, userName);
    if (!admin)
        throw std::runtime_error("the administrator was not stored");
    // Write selects the administrators group; every other level selects the readers group.
    const QString groupName = level == db::AdminPrivilegeAccessLevel::Write ? QStringLiteral("Selvaran administrators")
                                                                            : QStringLiteral("Selvaran readers");
    // An existing group with that name is reused, so repeated calls share one group per name.
    auto group = entityService->getOne<db::AdminGroup>(
        common::SubjectPredicate<db::AdminGroup>(common::PredicateOperator::Equal, db::AdminGroup::Name, groupName));
    if (!group) {
        group = entityService->createInitialized<db::AdminGroup>();
        group->setName(groupName);
        group->save();
    }
    // Each grant gives the group the same level on one page or special privilege.
    common::AdminPrivilegeStore privileges(entityService);
    privileges.grant(group->getId(), common::Privilege(typeid(common::IUsersAndDepartmentsPage)), level);
    // The configuration dialog's add, delete and OK buttons need the event list's right.
    privileges.grant(group->getId(), common::Privilege(typeid(common::IEventListPage)), level);
    // The card-publishing dialog's rights: guests, cards, uploads, PINs, licence plates.
    for (auto const& privilege :
         {common::Privilege(typeid(common::IGuestSettingsPage)), common::Privilege(typeid(common::IPublishCardsPage)),
          common::Privilege(typeid(common::IUploadPage)), common::Privilege::to(common::SpecialPrivilege::ViewUserPin),
          common::Privilege::to(common::SpecialPrivilege::IssueLicensePlate)})
        privileges.grant(group->getId(), privilege, level);
    // The link is made only when the administrator is not already in the group, so calling this
    // twice for one name links once; null entries in the list are skipped.
    bool member = false;
    for (auto const& existing : admin->getAdminGroups())
        member = member || (existing && existing->getId() == group->getId());
    if (!member)
        entityService->link(db::RelationType::AdminGroupRelation, admin->getId(), group->getId(), nullptr);
}

} // namespace host
} // namespace vantor
