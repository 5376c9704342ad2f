// The five client services of the card dialog over a SQLite file, reached as the
// dialog reaches them (the client's injector helper), and the users service's data
// and save road with an entity manager's change export.
#include "host/client/framework/EntityManager.h"
#include "host/client/services/ClientServicesModule.h"
#include "host/core/services/IAdditionalAPIService.h"
#include "host/core/services/IMonitorAPIService.h"
#include "host/core/services/IUploadAPIService.h"
#include "host/core/services/IUploadFileService.h"
#include "host/core/entity/Entities.h"
#include "host/plugin/BackendContext.h"
#include "host/testing/seed/CardSeed.h"
#include "host/core/services/DataSet.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/client/users/UsersAPIService.h"
#include "tests/host/support/ClientServiceCalls.h"
#include "tests/host/support/DiskFull.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantor;
using common::DataSet;
using common::Predicate;
using common::PredicateOperator;

namespace {

using vantor::testing::failure;
using vantor::testing::png;
using vantor::testing::run;
using vantor::testing::service;

class ClientServicesTest : public ::testing::Test
{
protected:
    // Each test gets its own seeded SQLite file in a fresh temporary folder and the five services
    // installed over one users service on that file; the seed has to succeed before anything else,
    // because the tests rely on the seeded user Kertesz, the card A-1001 and the Contractor guest
    // type.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The database lives inside the temporary folder, so it disappears with the fixture.
        env = host::HostEnvironment::create(folder.filePath("host.sqlite"));
        es = env->entityService;
        ASSERT_TRUE(host::CardSeed::seed(es));
        // The users service runs on the environment's own entity and task services, so what it
        // stores can be read back through es in the same test.
        users = std::make_shared<common::UsersAPIService>(es, env->taskService, std::make_shared<common::BackendContext>());
        // The returned injector is kept so one test can compare its named binding with what the
        // service helper hands out.
        injector = common::ClientServicesModule::install(users);
    }
    void TearDown() override
    {
        // Unregistering the client first means the next test's install starts from an empty
        // registration.
        common::ClientServicesModule::registerForClient(nullptr);
        // Waiting up to 10000 ms for the task service to go idle keeps queued work from touching
        // the database after the test has ended.
        env->taskService->waitForIdle(10000);
    }

    // Looks a user up by exact last name; the refused-save test relies on an empty pointer when no
    // user matches.
    std::shared_ptr<db::User> stored(QString const& lastName)
    {
        return es->getOne<db::User>(Predicate(PredicateOperator::Equal, db::User::LastName, lastName));
    }
    // Counts straight from the entity service, so the service results are compared with what the
    // database holds rather than with fixed numbers.
    template <typename E>
    int count()
    {
        return es->getAll<E>().size();
    }

    // Members are destroyed in reverse order, so the injector, the services and the environment go
    // before the folder removes its files.
    QTemporaryDir folder;
    std::shared_ptr<host::HostEnvironment> env;
    std::shared_ptr<common::EntityService> es;
    std::shared_ptr<common::UsersAPIService> users;
    std::shared_ptr<ioc::Injector> injector;
};

} // namespace

// The dialog's factory asks the injector helper under the service-proxy name: each of
// the five is there, one object per client.
TEST_F(ClientServicesTest, TheFiveServicesAreBoundUnderTheServiceProxyName)
{
    EXPECT_TRUE(service<common::IUsersAPIService>());
    EXPECT_TRUE(service<common::IMonitorAPIService>());
    EXPECT_TRUE(service<common::IUploadFileService>());
    EXPECT_TRUE(service<common::IUploadAPIService>());
    EXPECT_TRUE(service<common::IAdditionalAPIService>());
    // Two lookups give the same object, so the monitor service is one object per client and not
    // one per request.
    EXPECT_EQ(service<common::IMonitorAPIService>(), service<common::IMonitorAPIService>());
    using Key = ioc::Named<common::IUsersAPIService, common::svctag::ServiceProxy>;
    // Asking the injector directly for the users service under the ServiceProxy name yields the
    // very object the helper returns.
    EXPECT_EQ(injector->get<Key>(ioc::unnamed()), service<common::IUsersAPIService>());
}

// Files get generated ids, come back byte for byte and decode as photos; unknown ids
// and garbage fail cleanly.
TEST_F(ClientServicesTest, FilesAndPhotos)
{
    auto files = service<common::IUploadFileService>();
    auto monitor = service<common::IMonitorAPIService>();
    const QByteArray photo = png(40, 30);
    // A fresh non-null id comes back whatever name goes with the bytes, here a relative path that
    // climbs upward.
    const QUuid id = run(files->uploadFile(photo, QStringLiteral("../../etc/passwd")));
    EXPECT_FALSE(id.isNull());
    EXPECT_EQ(run(files->downloadFile(id)), photo);
    EXPECT_EQ(run(monitor->getUserPhoto(id)).size(), QSize(40, 30));

    // Bytes that are not an image are still stored and get an id, but as a photo they decode to a
    // null image, just like an id that was never stored.
    const QUuid garbage = run(files->uploadFile(QByteArray("not an image"), QString()));
    EXPECT_TRUE(run(monitor->getUserPhoto(garbage)).isNull());
    EXPECT_TRUE(run(monitor->getUserPhoto(QUuid::createUuid())).isNull());

    const QUuid unknown = QUuid::createUuid();
    // The error names the id without braces.
    EXPECT_EQ(failure(files->downloadFile(unknown)),
              "There is no file with the id " + unknown.toString(QUuid::WithoutBraces).toStdString() + ".");
    EXPECT_EQ(failure(files->uploadFile(QByteArray(), QString())), "An empty file is not stored.");
    // The first remove reports true and a second remove of the same id reports false, so a
    // repeated remove is not an error.
    EXPECT_TRUE(run(files->removeFile(id)));
    EXPECT_FALSE(run(files->removeFile(id)));
}

// Queued uploads keep stored users only; generated card numbers are free ten-digit numbers.
TEST_F(ClientServicesTest, UploadQueueAndCardNumbers)
{
    auto upload = service<common::IUploadAPIService>();
    const int anna = stored("Kertesz")->getId();
    // 99999 names no stored user, so only Kertesz is queued and the returned count is 1.
    EXPECT_EQ(run(upload->uploadUsers({anna, 99999})), 1);
    EXPECT_EQ(run(upload->getPendingUploads()), QList<int>{anna});
    {
        // A queue entry the database cannot store is a failed upload, not a queued one.
        vantor::testing::DiskFull full(folder.filePath("host.sqlite"));
        EXPECT_NE(failure(upload->uploadUsers({anna})), "no failure");
    }
    // After the failed upload the queue still holds Kertesz exactly once: the failure added
    // nothing and removed nothing.
    EXPECT_EQ(run(upload->getPendingUploads()), QList<int>{anna});

    auto additional = service<common::IAdditionalAPIService>();
    EXPECT_FALSE(run(additional->isCardNumberFree(QStringLiteral("A-1001"))));
    // The seeded number still counts as taken with spaces around it, so the check trims before
    // comparing.
    EXPECT_FALSE(run(additional->isCardNumberFree(QStringLiteral(" A-1001 "))));
    EXPECT_TRUE(run(additional->isCardNumberFree(QStringLiteral("Z-0"))));
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        const QString number = run(additional->generateCardNumber());
        // Generated numbers are ten digits without a leading zero.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-9][0-9]{9}$")).match(number).hasMatch()) << number.toStdString();
        seen.insert(number);
    }
    // Only more than 15 distinct values are required among 20 draws, so a few repeats still pass.
    EXPECT_GT(seen.size(), 15);
}

// One user's data: that user with the user's links, every guest type and rule, the
// free cards and none of another user's cards; objects are copies of the stored ones.
TEST_F(ClientServicesTest, OneUsersDialogData)
{
    auto anna = stored("Kertesz");
    // Kertesz's id with an empty second argument.
    auto data = run(service<common::IUsersAPIService>()->getDataForEditVisitorDialog(anna->getId(), {}));
    ASSERT_TRUE(data);
    auto users = data->getEntities(db::EntityType::User);
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ((*users.begin())->getId(), anna->getId());
    // Same id but a different pointer, so the data set holds copies and not the entity service's
    // own objects.
    EXPECT_NE(*users.begin(), std::static_pointer_cast<db::Entity>(anna));
    EXPECT_EQ(data->getEntities(db::EntityType::GuestType).size(), count<db::GuestType>());
    EXPECT_EQ(data->getEntities(db::EntityType::TicketRule).size(), count<db::TicketRule>());
    QStringList cards;
    for (auto const& card : data->getEntities(db::EntityType::Card))
        cards << std::static_pointer_cast<db::Card>(card)->getNumber();
    cards.sort();
    // Kertesz's own card plus the three free seeded cards; every other user's card stays out.
    EXPECT_EQ(cards, (QStringList{"A-1001", "T-9001", "T-9002", "V-9100"}));
    auto rule = data->getRelations(db::RelationType::TicketRuleUsersRelation);
    ASSERT_EQ(rule.size(), 1);
    // Her single ticket-rule link carries the seeded remaining entry count of 3.
    EXPECT_EQ(std::static_pointer_cast<db::TicketRuleUsersRelation>(rule.begin()->rel)->getRemainingEntryCount(), 3);
    EXPECT_EQ(data->getRelations(db::RelationType::UserCardRelation).size(), 1);
    // All 5 guest-type-to-rule links come along, since every type and rule is included.
    EXPECT_EQ(data->getRelations(db::RelationType::GuestTypeTicketRulesRelation).size(), 5);

    // Without an id: everybody, with every card's owner.
    auto all = run(service<common::IUsersAPIService>()->getDataForEditVisitorDialog({}, {}));
    EXPECT_EQ(all->getEntities(db::EntityType::User).size(), count<db::User>());
    // With no id, every user is included, and so is each of the seed's 7 user-card links.
    EXPECT_EQ(all->getRelations(db::RelationType::UserCardRelation).size(), 7);
}

// A new guest made in an entity manager the way the card dialog makes one (new company,
// new card, guest type, ticket rule, photo) is stored by one save; the manager's
// objects are not touched by it.
TEST_F(ClientServicesTest, ANewGuestIsSavedWithEverythingHangingOnIt)
{
    auto usersService = service<common::IUsersAPIService>();
    auto manager = std::make_shared<client::EntityManager>();
    auto snapshot = std::make_shared<client::EntityManager>();
    // This mirrors the dialog: the manager is linked to a second manager, loaded with the full
    // dialog data, and the second gets a copy of the loaded state before any edit.
    manager->setOtherManager(snapshot.get());
    manager->loadData(run(usersService->getDataForEditVisitorDialog({}, {})));
    snapshot->copyData(manager, false);

    std::shared_ptr<db::GuestType> contractor;
    for (auto const& type : manager->getAll<db::GuestType>())
        if (type->getName() == "Contractor")
            contractor = type;
    // The seed has to contain a guest type named Contractor for the rest to mean anything.
    ASSERT_TRUE(contractor);
    // The rule's entry limit becomes the new link's remaining count, which is read back after the
    // save.
    auto rule = contractor->getTicketRules().first();
    auto guest = manager->create<db::User>();
    guest->setFirstName(QStringLiteral("Gizella"));
    guest->setLastName(QStringLiteral("Farkas"));
    guest->setIsGuest(true);
    guest->setIdentificationTypeId(7);
    guest->setOrReplaceGuestType(contractor);
    db::TicketRuleUsersRelation held;
    held.setRemainingEntryCount(rule->getEntrylimit());
    guest->setOrReplaceTicketRule(rule, held);
    auto company = manager->create<db::VisitorCompany>();
    company->setName(QStringLiteral("Brand New Kft"));
    guest->setOrReplaceCompany(company);
    auto card = manager->create<db::Card>();
    card->setNumber(QStringLiteral("N-5000"));
    card->setCardType(manager->getAll<db::CardType>().first());
    guest->addCard(card);
    // The id the manager gave the unsaved guest; the save must leave it unchanged in the manager.
    const int temporaryId = guest->getId();

    // Entity changes go in first (companies, cards, users), then every relation the new guest
    // hangs on, all into one data set that is saved in one call.
    auto changes = manager->getDataSetForPersist();
    manager->exportEntityChanges<db::VisitorCompany>(changes);
    manager->exportEntityChanges<db::Card>(changes);
    manager->exportEntityChanges<db::User>(changes);
    manager->exportRelationChanges<db::GuestTypeUsersRelation>(changes);
    manager->exportRelationChanges<db::TicketRuleUsersRelation>(changes);
    manager->exportRelationChanges<db::VisitorCompanyUsersRelation>(changes);
    manager->exportRelationChanges<db::UserCardRelation>(changes);
    manager->exportRelationChanges<db::CardTypeCardsRelation>(changes);

    // The photo is an 8×8 PNG; the result pairs the set of saved user ids with a success flag.
    const auto result = run(usersService->saveDataForEditVisitorDialog(changes, png(8, 8), false, QString(), {}, -1,
                                                                       true, true, false));
    EXPECT_TRUE(result.second);
    ASSERT_EQ(result.first.size(), 1);
    EXPECT_EQ(guest->getId(), temporaryId);

    auto saved = stored("Farkas");
    ASSERT_TRUE(saved);
    // The one id returned is the stored user's id, not the temporary one.
    EXPECT_EQ(result.first, QSet<int>{saved->getId()});
    EXPECT_EQ(saved->getIdentificationTypeId(), 7);
    EXPECT_EQ(saved->getGuestType()->getName(), "Contractor");
    EXPECT_EQ(saved->getTicketRule<true>().second->getRemainingEntryCount(), rule->getEntrylimit());
    EXPECT_EQ(saved->getCompany()->getName(), "Brand New Kft");
    ASSERT_EQ(saved->getCards().size(), 1);
    EXPECT_EQ(saved->getCards().first()->getNumber(), "N-5000");
    EXPECT_TRUE(saved->getCards().first()->getCardType());
    // The photo was stored and linked through the user's photo id, and it decodes at its 8×8 size.
    EXPECT_EQ(run(service<common::IMonitorAPIService>()->getUserPhoto(QUuid(saved->getPhotoId()))).size(), QSize(8, 8));
    // The save also queued the new user for upload, and only that user, since nothing else was
    // queued on this database.
    EXPECT_EQ(run(service<common::IUploadAPIService>()->getPendingUploads()), QList<int>{saved->getId()});
}

// A save the host refuses (a user without a last name) stores nothing of the set.
TEST_F(ClientServicesTest, ARefusedSaveStoresNothing)
{
    // Counts are taken before the save so that any partial store would show up.
    const int companies = count<db::VisitorCompany>();
    const int cards = count<db::Card>();
    auto manager = std::make_shared<client::EntityManager>();
    auto snapshot = std::make_shared<client::EntityManager>();
    manager->setOtherManager(snapshot.get());
    // The user is given no last name, which is what the host refuses.
    auto nameless = manager->create<db::User>();
    nameless->setFirstName(QStringLiteral("Nobody"));
    auto company = manager->create<db::VisitorCompany>();
    company->setName(QStringLiteral("Ghost Ltd"));
    nameless->setOrReplaceCompany(company);
    auto card = manager->create<db::Card>();
    card->setNumber(QStringLiteral("G-1"));
    nameless->addCard(card);
    auto changes = manager->getDataSetForPersist();
    manager->exportEntityChanges<db::VisitorCompany>(changes);
    manager->exportEntityChanges<db::Card>(changes);
    manager->exportEntityChanges<db::User>(changes);
    manager->exportRelationChanges<db::VisitorCompanyUsersRelation>(changes);
    manager->exportRelationChanges<db::UserCardRelation>(changes);

    EXPECT_EQ(failure(service<common::IUsersAPIService>()->saveDataForEditVisitorDialog(
                  changes, {}, false, QString(), {}, -1, false, false, false)),
              "A user needs a last name.");
    // Neither the company nor the card from the refused set reached the database, and no user with
    // an empty last name exists.
    EXPECT_EQ(count<db::VisitorCompany>(), companies);
    EXPECT_EQ(count<db::Card>(), cards);
    EXPECT_FALSE(stored(QString()));
}
