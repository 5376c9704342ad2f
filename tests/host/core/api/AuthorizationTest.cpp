/*
 * Exercises the authorization layer against the fixture's stored groups and privileges.
 * AuthorizatorBase::requireAdminPrivilege decides from a caller context, a privilege and a level.
 * AuthorizationHelper finds an administrator and the group that counts for a company.
 * AuthorizatorRegistrar gives subjects authorizators made by registered factories. The tests show
 * that levels are read from the database rather than held by an authorizator, that a CallScope
 * reuses its lookups only until it ends, and that the company-admin query setting on the entity
 * service changes which groups count.
 */
#include "tests/host/core/api/AdminFixture.h"

#include "host/core/api/AuthorizationHelper.h"
#include "host/core/api/AuthorizatorBase.h"
#include "host/core/api/AuthorizatorRegistrar.h"
#include "host/core/api/IAuthorizationSubject.h"

using namespace vantor;
using common::AuthorizatorBase;
using common::CallerContext;
using common::Privilege;

namespace {

class AuthorizationTest : public AdminFixture
{
};

TEST_F(AuthorizationTest, RequireAdminPrivilegeReadsStoredLevels)
{
    AuthorizatorBase authorizator(es);
    const Privilege page(typeid(common::IUsersAndDepartmentsPage));
    const Privilege pin = Privilege::to(common::SpecialPrivilege::ViewUserPin);
    struct Case {
        const char* name;
        CallerContext context;
        Privilege privilege;
        Level level;
        bool admitted;
    };
    // A case is admitted only if the context is valid, the user exists and one of the groups
    // counting for the context's company holds the privilege at the asked level or above. Write
    // therefore covers Read. With the fixture's default setting, a group managing no company does
    // not count once a company id is given, so bob is refused for Acme.
    const Case cases[] = {
        {"reader reads", context("alice"), page, Level::Read, true},
        {"reader may not write", context("alice"), page, Level::Write, false},
        {"writer writes", context("bob"), page, Level::Write, true},
        {"write includes read", context("bob"), page, Level::Read, true},
        {"no rows, no right", context("dave"), page, Level::Read, false},
        {"other privilege not held", context("bob"), pin, Level::Read, false},
        {"unknown administrator", context("mallory"), page, Level::Read, false},
        {"empty user name", context(""), page, Level::Read, false},
        {"company group acts for its company", context("carol", acme->getId()), page, Level::Write, true},
        {"company group not for another company", context("carol", other->getId()), page, Level::Read, false},
        {"no company: all groups", context("carol"), page, Level::Write, true},
        {"global group outside managed companies", context("bob", acme->getId()), page, Level::Read, false},
        {"expired context", expired("bob"), page, Level::Read, false},
        {"unauthenticated context", {QStringLiteral("t"), QStringLiteral("bob"), -1, 0,
                                     QDateTime::currentDateTime().addDays(1)}, page, Level::Read, false},
        {"null expiry", {QStringLiteral("t"), QStringLiteral("bob"), -1, 1, QDateTime()}, page, Level::Read, false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(authorizator.requireAdminPrivilege(c.context, c.privilege, c.level), c.admitted) << c.name;
}

TEST_F(AuthorizationTest, PrivilegeLevelsArePersistentAndRevocable)
{
    const Privilege page(typeid(common::IUsersAndDepartmentsPage));
    // A type-based privilege is named by its fully qualified type name. A special privilege is
    // named by "special:" followed by its enum name.
    EXPECT_EQ(page.name(), QStringLiteral("vantor::common::IUsersAndDepartmentsPage"));
    EXPECT_EQ(Privilege::to(common::SpecialPrivilege::IssueLicensePlate).name(),
              QStringLiteral("special:IssueLicensePlate"));

    // Finds the Writers group's id by an exact-name predicate on AdminGroup.
    const int bobsGroup = es->getOne<db::AdminGroup>(common::SubjectPredicate<db::AdminGroup>(
                                                         common::PredicateOperator::Equal, db::AdminGroup::Name,
                                                         QStringLiteral("Writers")))
                              ->getId();
    // A second service on the same file sees the stored level.
    auto reopened = common::EntityService::open(dir.filePath(QStringLiteral("host.sqlite")));
    // A separate EntityService opened on the same file reads Write, so the level lives in the
    // database and not in the first service's memory.
    EXPECT_EQ(common::AdminPrivilegeStore(reopened).level(bobsGroup, page), Level::Write);

    // Granting None overwrites the stored level, after which bob is refused even Read.
    common::AdminPrivilegeStore(es).grant(bobsGroup, page, Level::None);
    EXPECT_FALSE(AuthorizatorBase(es).requireAdminPrivilege(context("bob"), page, Level::Read));
}

// The administrator's group for a company. Without the company-admin query only a
// group that manages the company counts (-1: the first group); with it a group that
// manages no company counts for every company, after those that manage it. The
// privilege checks and the log-in count the same groups, first of all that group.
TEST_F(AuthorizationTest, AdminAndGroupOfACaller)
{
    using Helper = common::AuthorizationHelper;
    // erin: a group of every company, then one of Acme.
    const int erin = admin("erin");
    // Creation order matters: Everywhere is erin's first group and Acme staff her second. This is
    // why Everywhere wins whenever both could count.
    group("Everywhere", {erin});
    const int acmeStaff = group("Acme staff", {erin});
    es->link(db::RelationType::ManagedCompanyAdminGroupsRelation, acme->getId(), acmeStaff, nullptr);
    const int a = acme->getId(), o = other->getId();
    struct Case {
        const char* user;
        int company;
        const char* plain;        // the group's name; "" for none
        const char* companyAdmin; // the same with the company-admin query
    };
    const Case cases[] = {
        {"carol", a, "Acme admins", "Acme admins"},
        {"carol", o, "", ""},
        {"carol", -1, "Acme admins", ""},
        {"bob", a, "", "Writers"},
        {"bob", -1, "Writers", "Writers"},
        {"alice", -1, "Readers", "Readers"},
        {"erin", a, "Acme staff", "Acme staff"},
        {"erin", o, "", "Everywhere"},
        {"erin", -1, "Everywhere", "Everywhere"},
        {"dave", a, "", "Nobodies"},
    };
    const Privilege page(typeid(common::IUsersAndDepartmentsPage));
    // The whole table runs twice, first with the query off and then on. The setting is held by the
    // shared service, so the authorizator below sees it too.
    for (bool companyAdmin : {false, true}) {
        es->setUsesCompanyAdminQuery(companyAdmin);
        for (auto const& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 for %2, company-admin query %3").arg(c.user).arg(c.company).arg(companyAdmin)
                             .toStdString());
            auto found = Helper::getAdminAndGroup<false>(es, QString::fromLatin1(c.user), c.company);
            // Every listed user exists, so an administrator is always found and only the group may
            // be null.
            ASSERT_TRUE(found.first);
            EXPECT_EQ(found.second ? found.second->getName() : QString(),
                      QString::fromLatin1(companyAdmin ? c.companyAdmin : c.plain));
            // value(0) yields a null pointer on an empty list, so this holds both when a group is
            // found and when none is. The two lookups must put the same group first.
            EXPECT_EQ(Helper::getAdminGroups(found.first, c.company).value(0), found.second);
        }
        // bob's group manages no company: it writes for Acme only with the query.
        EXPECT_EQ(AuthorizatorBase(es).requireAdminPrivilege(context("bob", a), page, Level::Write), companyAdmin);
        auto nobody = Helper::getAdminAndGroup<false>(es, QStringLiteral("mallory"), -1);
        // An unknown user name yields neither an administrator nor a group under either setting.
        EXPECT_FALSE(nobody.first || nobody.second);
    }

    // The query needs the entity service to be owned by a shared pointer.
    common::EntityService unowned(dir.filePath(QStringLiteral("host.sqlite")));
    unowned.setUsesCompanyAdminQuery(true);
    // The aliasing constructor with an empty owner gives a non-null pointer that has no control
    // block, so nothing owns the service through it.
    const std::shared_ptr<common::IEntityService> borrowed(std::shared_ptr<void>(), &unowned);
    // With the query on, the lookup needs an owning shared pointer to the service and throws
    // bad_weak_ptr when there is none.
    EXPECT_THROW(Helper::getAdminAndGroup<false>(borrowed, QStringLiteral("bob"), -1), std::bad_weak_ptr);
}

TEST_F(AuthorizationTest, OneAuthorizatorSeesEveryChangeAndCallScopesEndWithTheirCall)
{
    using Helper = common::AuthorizationHelper;
    const Privilege page(typeid(common::IUsersAndDepartmentsPage));
    AuthorizatorBase authorizator(es);
    auto bob = Helper::getAdmin(es, QStringLiteral("bob"));
    ASSERT_TRUE(bob);
    // Without a company, bob's first group is Writers.
    const int writers = Helper::getAdminGroups(bob, -1).first()->getId();

    {
        // Inside one call's scope the administrator and its groups are read once.
        Helper::CallScope call;
        auto first = Helper::getAdminAndGroup<false>(es, QStringLiteral("bob"), -1);
        // EXPECT_EQ compares the shared pointers here, so inside the scope the second lookup
        // returns the very same object.
        EXPECT_EQ(first.first, Helper::getAdmin(es, QStringLiteral("bob")));
        EXPECT_EQ(Helper::getAdminGroups(first.first, -1), QList<std::shared_ptr<db::AdminGroup>>{first.second});
        EXPECT_TRUE(authorizator.requireAdminPrivilege(context("bob"), page, Level::Write));
        EXPECT_FALSE(Helper::getAdmin(es, QStringLiteral("mallory")));
    }

    // The next call reads again: a removed privilege, a group left and a deleted
    // administrator are refused at once by the same authorizator.
    common::AdminPrivilegeStore(es).grant(writers, page, Level::Read);
    // No scope is open, so this check reads the new level and refuses Write while still admitting
    // Read.
    EXPECT_FALSE(authorizator.requireAdminPrivilege(context("bob"), page, Level::Write));
    EXPECT_TRUE(authorizator.requireAdminPrivilege(context("bob"), page, Level::Read));
    {
        Helper::CallScope call;
        EXPECT_TRUE(authorizator.requireAdminPrivilege(context("bob"), page, Level::Read));
        // Closing the scope before its destructor runs means the unlink below is seen by the next
        // check in this same block.
        call.close();
        es->unlink(db::RelationType::AdminGroupRelation, bob->getId(), writers);
        EXPECT_FALSE(authorizator.requireAdminPrivilege(context("bob"), page, Level::Read));
    }
    es->link(db::RelationType::AdminGroupRelation, bob->getId(), writers, nullptr);
    EXPECT_TRUE(authorizator.requireAdminPrivilege(context("bob"), page, Level::Read));
    // Marking the administrator deleted and saving hides him from both the privilege check and the
    // plain lookup.
    bob->setDeleted(true);
    bob->save();
    EXPECT_FALSE(authorizator.requireAdminPrivilege(context("bob"), page, Level::Read));
    EXPECT_FALSE(Helper::getAdmin(es, QStringLiteral("bob")));
}

// An authorizator interface and a subject holding one, as the contract's are.
struct IThingAuthorizator {
    // The virtual destructor makes the interface polymorphic, so authorizators can be held and
    // deleted through it.
    virtual ~IThingAuthorizator() = default;
};
struct ThingAuthorizator : IThingAuthorizator {
};
using Subject = common::ITypedAuthorizationSubject<IThingAuthorizator>;
// The registering factory recognises this subject by a dynamic_cast to Subject.
struct ThingSubject : Subject {
};

TEST_F(AuthorizationTest, RegistrarHandsEverySubjectItsOwnAuthorizator)
{
    auto registrar = std::make_shared<common::AuthorizatorRegistrar>(es);
    EXPECT_EQ(registrar->getEntityService(), std::static_pointer_cast<common::IEntityService>(es));
    int made = 0;
    auto early = std::make_unique<ThingSubject>();
    registrar->addSubject(early.get()); // before any factory
    registrar->addSubject(nullptr);
    // A subject added before any factory exists stays unauthorized. The null subject added just
    // before must not disturb the registrar.
    EXPECT_FALSE(registrar->isAuthorized(early.get()));

    // This factory returns false for every subject, so each subject is passed on to the next
    // factory.
    registrar->registerFactoryMethod([](common::IAuthorizationSubject*) { return false; }); // refuses all
    registrar->registerFactoryMethod([&made](common::IAuthorizationSubject* subject) {
        auto typed = dynamic_cast<Subject*>(subject);
        if (!typed)
            return false;
        // Each subject that is served gets a new ThingAuthorizator instance.
        typed->setAuthorizator(std::make_shared<ThingAuthorizator>());
        ++made;
        return true;
    });
    // Registering a factory offers it every subject already added, so the early subject is now
    // authorized.
    EXPECT_TRUE(registrar->isAuthorized(early.get()));
    ASSERT_TRUE(early->getAuthorizator());

    {
        ThingSubject late;
        registrar->addSubject(&late);
        ASSERT_TRUE(late.getAuthorizator());
        // Each subject gets its own instance, never a shared one.
        EXPECT_NE(late.getAuthorizator(), early->getAuthorizator());
    } // leaves the registrar on destruction
    // The count is two: the early and the late subject. The refusing factory made nothing.
    EXPECT_EQ(made, 2);

    // A factory registered later is not offered subjects already served.
    registrar->registerFactoryMethod([&made](common::IAuthorizationSubject*) { return ++made, true; });
    // The comma expression bumps made and returns true, but made stays 2. The early subject is
    // already served and the late one has left, so nothing is offered.
    EXPECT_EQ(made, 2);
}

} // namespace
