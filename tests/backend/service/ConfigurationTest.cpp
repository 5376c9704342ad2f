/*
 * Checks the service's configuration read and save tasks against a SyncTestBed database, with HFE
 * simulators, doors and workers added as each test needs. The two helpers run the getConfig and
 * saveConfig tasks synchronously, so each call has finished before the next assertion. The tests
 * check several things: the read makes a configuration if none exists, blanks the password and
 * returns HFEs, turnstile doors and their links. A save stores only the configuration's types,
 * starts new HFEs at the newest event and user ids, keeps the stored password and writes the
 * "SelvaranPlugin/IgnoreSslErrors" setting. A failed save changes neither the database nor the
 * setting.
 */
#include "backend/SelvaranAPIService.h"
#include "host/core/api/APIException.h"
#include "host/core/crypto/DatabaseHelper.h"
#include "host/core/entity/EventQuery.h"
#include "host/core/entity/UserQuery.h"
#include "host/core/services/DataSet.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/IEventControlService.h"
#include "host/core/services/ILifecycleService.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "tests/host/support/LogCapture.h"
#include "tests/backend/support/SyncTestBed.h"
#include "tests/host/support/DiskFull.h"
#include "tests/host/support/TestCertificates.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace db = vantor::db;
namespace common = vantor::common;
namespace backend = vantor::backend;
using vantor::hfesim::HfeSimulator;
using vantor::testing::LogCapture;
using vantor::testing::SyncTestBed;

namespace {

// Copies the response out of the result callback and records a test failure if the callback never
// ran; in that case it still returns a default-constructed response, whose dataSet callers check
// before use.
common::UserDataResponse readConfig(backend::SelvaranAPIService& service)
{
    common::UserDataResponse out;
    bool delivered = false;
    service.getConfig()
        ->onResultAvailable([&](common::UserDataResponse response) { out = response; delivered = true; }, true)
        ->runSync(false);
    EXPECT_TRUE(delivered);
    return out;
}

// Returns the task's stored exception, so a null pointer means the save succeeded; this is why the
// tests assert it false for success and true for a failure.
std::exception_ptr save(backend::SelvaranAPIService& service, common::UserDataResponse const& response)
{
    auto task = service.saveConfig(response);
    task->runSync(false);
    return task->getStoredException();
}

} // namespace

TEST(ConfigurationTest, ReadGivesTheConfigurationWithoutItsPasswordAndSafeDefaults)
{
    SyncTestBed bed;
    auto simulator = bed.startSimulator();
    auto hfe = bed.addHfe(simulator->baseUrl());
    bed.addDoor(hfe, "GATE-01");
    auto service = bed.makeService();
    // An installation without a configuration entity: one is made.
    auto first = readConfig(*service);
    ASSERT_TRUE(first.dataSet);
    EXPECT_EQ(first.dataSet->getEntities(db::EntityType::Selvaran_Config).size(), 1);
    EXPECT_EQ(first.userData.value("ignoreSsl"), QVariant(false)); // certificate checks stay on by default
    // Configuring the certificate and running initializeServices again stores a password and key
    // location, so the second read has a password it must blank.
    bed.configureClientCertificate();
    bed.env->lifecycleService->initializeServices();
    bed.settle();

    auto response = readConfig(*service);
    auto configs = response.dataSet->getEntities(db::EntityType::Selvaran_Config);
    ASSERT_EQ(configs.size(), 1);
    auto config = std::static_pointer_cast<db::Selvaran_Config>(*configs.begin());
    // Only the returned copy is blanked; the lookup by id below reads the stored entity, and
    // dechipper must still give the configured password.
    EXPECT_TRUE(config->getPassword().isEmpty());
    EXPECT_EQ(config->getSslKeyLocation(), vantor::testing::TestCertificates::shared().clientBundle);
    EXPECT_EQ(response.dataSet->getEntities(db::EntityType::Selvaran_HFE).size(), 1);
    EXPECT_EQ(response.dataSet->getEntities(db::EntityType::Door).size(), 1);
    EXPECT_EQ(response.dataSet->getRelations(db::RelationType::Selvaran_HFEDoorsRelation).size(), 1);
    // The stored password is untouched.
    auto stored = bed.env->entityService->getById<db::Selvaran_Config>(config->getId());
    EXPECT_EQ(common::DatabaseHelper::dechipper(stored->getPassword()), vantor::testing::TestCertificates::shared().password);
}

// The three HFEs are the old one plus two made in the dialog, and only the new two must start at
// the current maxima.
TEST(ConfigurationTest, SaveStoresTheSetStartsNewHfesAtTheNewestIdsKeepsPasswordAndWritesTheSetting)
{
    SyncTestBed bed;
    auto simulator = bed.startSimulator();
    bed.configureClientCertificate();
    auto old = bed.addHfe(simulator->baseUrl(), 0, 0);
    auto reader = bed.addDoor(old, "GATE-01");
    auto worker = bed.addWorker("5");
    auto service = bed.makeService(1500);
    LogCapture log;
    bed.env->lifecycleService->initializeServices();
    // This read moves the old HFE's stored position before the dialog's data is read.
    bed.env->eventControlService->recordCardRead(worker->getId(), reader->getId());
    bed.settle();

    auto response = readConfig(*service);
    // Both new HFEs are created but not saved; they reach the database only through the change set
    // passed to saveConfig.
    auto created1 = bed.env->entityService->create<db::Selvaran_HFE>();
    created1->setBaseURL(simulator->baseUrl());
    auto created2 = bed.env->entityService->create<db::Selvaran_HFE>();
    created2->setBaseURL("https://127.0.0.1:9");
    response.dataSet->addEntities(common::DataSet::EntitySet({std::shared_ptr<db::Entity>(created1), std::shared_ptr<db::Entity>(created2)}));
    // The first HFE in the read's data set carries the position from before the later card read.
    // The test then checks that the save does not write that older position back.
    auto stale = std::static_pointer_cast<db::Selvaran_HFE>(*response.dataSet->getEntities(db::EntityType::Selvaran_HFE).begin());
    // A read happens while the dialog is open: the old HFE's position moves on.
    const int later = bed.env->eventControlService->recordCardRead(worker->getId(), reader->getId());
    bed.settle();
    response.userData.insert("ignoreSsl", true);
    ASSERT_FALSE(save(*service, response));

    // The maxima are read after the save, so any event stored by the save itself is counted too.
    const int maxEvent = db::EventQuery(bed.env->entityService).maxId();
    const int maxUser = db::UserQuery(bed.env->entityService).maxId();
    auto hfes = bed.env->entityService->getAll<db::Selvaran_HFE>();
    ASSERT_EQ(hfes.size(), 3);
    // mid(1) skips the first HFE from getAll, taken to be the old one. It checks that only the new
    // ones were set to the newest ids, so they do not resend history.
    for (auto const& hfe : hfes.mid(1)) {
        EXPECT_EQ(hfe->getLastReceivedEventId(), maxEvent);
        EXPECT_EQ(hfe->getLastReceivedUserId(), maxUser);
    }
    Q_UNUSED(stale);
    EXPECT_EQ(hfes[0]->getLastReceivedEventId(), later); // the save did not move it back
    auto config = bed.env->entityService->getOne<db::Selvaran_Config>(
        common::SubjectPredicate<db::Selvaran_Config>(common::ConstantPredicate::All));
    // The save's data set carried a blank password, yet the stored one is unchanged.
    EXPECT_EQ(common::DatabaseHelper::dechipper(config->getPassword()), vantor::testing::TestCertificates::shared().password);
    EXPECT_TRUE(QSettings().value("SelvaranPlugin/IgnoreSslErrors").toBool());
    EXPECT_EQ(readConfig(*service).userData.value("ignoreSsl"), QVariant(true));
    // The password reached no log line.
    for (auto const& line : log.lines())
        EXPECT_FALSE(line.contains(vantor::testing::TestCertificates::shared().password)) << line.toStdString();

    // Without "ignoreSsl" the setting goes back to false; without a change set nothing happens.
    common::UserDataResponse plain;
    plain.dataSet = std::make_shared<common::DataSet>();
    ASSERT_FALSE(save(*service, plain));
    EXPECT_FALSE(QSettings().value("SelvaranPlugin/IgnoreSslErrors").toBool());
    // A default response has no data set, and the task fails with an APIException whose text
    // contains "Invalid data."; any other exception type escapes the catch and fails the test.
    auto failure = save(*service, common::UserDataResponse());
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (common::APIException const& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("Invalid data.")) << e.what();
    }
}

// A full disk must make the save fail, leave the database file intact and keep the setting
// unwritten.
TEST(ConfigurationTest, ASaveThatCannotBeStoredFailsAndLeavesTheSettingAndTlsAlone)
{
    using vantor::testing::DiskFull;
    SyncTestBed bed;
    bed.configureClientCertificate();
    auto service = bed.makeService(1500);
    bed.env->lifecycleService->initializeServices();
    bed.settle();
    const QString path = bed.folder.filePath("host.sqlite");
    // Counts HFE rows straight from the SQLite file, bypassing the entity service, so the count
    // shows what was actually written.
    auto hfes = [&] { return DiskFull::scalar(path, "SELECT COUNT(*) FROM Selvaran_HFE").toInt(); };

    auto response = readConfig(*service);
    auto created = bed.env->entityService->create<db::Selvaran_HFE>();
    created->setBaseURL("https://127.0.0.1:9");
    response.dataSet->addEntities(common::DataSet::EntitySet({std::shared_ptr<db::Entity>(created)}));
    response.userData.insert("ignoreSsl", true);
    {
        // While `full` lives the save is expected to fail; leaving the block lets writes succeed
        // again.
        DiskFull full(path);
        EXPECT_TRUE(save(*service, response));
    }
    EXPECT_EQ(DiskFull::integrity(path), "ok");
    // No HFE row from the failed save was kept.
    EXPECT_EQ(hfes(), 0);
    // contains() is false, so the failed save did not write the key at all, not even a false
    // value.
    EXPECT_FALSE(QSettings().contains("SelvaranPlugin/IgnoreSslErrors"));
    EXPECT_EQ(readConfig(*service).userData.value("ignoreSsl"), QVariant(false)); // still the default

    // With room the same save is stored.
    EXPECT_FALSE(save(*service, response));
    EXPECT_EQ(hfes(), 1);
    EXPECT_TRUE(QSettings().value("SelvaranPlugin/IgnoreSslErrors").toBool());
    EXPECT_EQ(readConfig(*service).userData.value("ignoreSsl"), QVariant(true));
}

TEST(ConfigurationTest, ACertificateThatCannotBeImportedSendsWithoutOneAfterAWarning)
{
    SyncTestBed bed;
    auto simulator = bed.startSimulator(false); // takes connections without a certificate
    // The client bundle with a wrong password cannot be imported, which must produce exactly one
    // warning and no client certificate.
    bed.configure(vantor::testing::TestCertificates::shared().clientBundle, "wrong password");
    auto hfe = bed.addHfe(simulator->baseUrl());
    auto service = bed.makeService(1500);
    LogCapture log;
    bed.env->lifecycleService->initializeServices();
    bed.settle();
    EXPECT_EQ(log.count("warning: [SELVARAN] could not import SSL files, skipping SSL configuration"), 1);
    bool ok = false;
    // The health check still succeeds because the simulator was started to accept connections
    // without a certificate. Its single request shows an empty certificate subject.
    service->doHfeHealthCheck(hfe->getId())->onResultAvailable([&](bool r) { ok = r; }, true)->runSync(false);
    EXPECT_TRUE(ok);
    ASSERT_EQ(simulator->requestCount(), 1);
    EXPECT_TRUE(simulator->requests()[0].clientCertificateSubject.isEmpty());

    // An empty bundle and password give the other warning, counted separately from the import
    // failure.
    bed.configure(QString(), QString());
    bed.env->lifecycleService->initializeServices();
    EXPECT_EQ(log.count("warning: [SELVARAN] SSL files not configured yet, skipping SSL configuration"), 1);
}

// Runs the same body twice, with and without an HFE, each time on a fresh bed.
TEST(ConfigurationTest, ReadHoldsEveryHfeDoorLinkButOnlyTurnstileDoorsWithOrWithoutHfes)
{
    for (bool withHfe : {true, false}) {
        SyncTestBed bed;
        auto group = bed.env->entityService->create<db::AccessGroup>();
        group->save();
        auto config = bed.configure(QString(), QString());
        config->setAccessGroup(group);
        config->save();
        auto category = bed.env->entityService->create<db::Selvaran_VisitorReasonCategory>();
        category->postCreate();
        category->setName("Delivery");
        category->setCode(7);
        category->save();
        // Without an HFE the turnstile door is added with a null HFE, so it belongs to no HFE.
        auto hfe = withHfe ? bed.addHfe("https://127.0.0.1:9") : nullptr;
        bed.addDoor(hfe, "GATE-01");
        // An ordinary door that the HFE serves as well.
        auto plain = bed.env->entityService->create<db::Door>();
        plain->postCreate();
        plain->setName("Office");
        plain->setKind(1);
        plain->save();
        if (hfe) {
            hfe->addDoor(plain);
            hfe->save();
        }
        auto service = bed.makeService();
        auto response = readConfig(*service);
        ASSERT_TRUE(response.dataSet);
        auto const& set = *response.dataSet;
        EXPECT_EQ(set.getEntities(db::EntityType::Selvaran_Config).size(), 1) << withHfe;
        EXPECT_EQ(set.getEntities(db::EntityType::Selvaran_VisitorReasonCategory).size(), 1) << withHfe;
        EXPECT_EQ(set.getEntities(db::EntityType::AccessGroup).size(), 1) << withHfe;
        auto doors = set.getEntities(db::EntityType::Door);
        ASSERT_EQ(doors.size(), 1) << withHfe;
        EXPECT_EQ(std::static_pointer_cast<db::Door>(*doors.begin())->getKind(), db::Door::TurnstileKind);
        EXPECT_EQ(set.getEntities(db::EntityType::Selvaran_HFE).size(), withHfe ? 1 : 0);
        auto links = set.getRelations(db::RelationType::Selvaran_HFEDoorsRelation);
        // With an HFE there are two links, to GATE-01 and to Office, so the read keeps a link even
        // when its door is left out.
        EXPECT_EQ(links.size(), withHfe ? 2 : 0);
        bool plainLinked = false;
        for (auto const& link : links)
            plainLinked = plainLinked || (link.fId == hfe->getId() && link.sId == plain->getId());
        EXPECT_EQ(plainLinked, withHfe);
        // The configuration's default access group link is read in both runs.
        auto defaults = set.getRelations(db::RelationType::Selvaran_ConfigAccessGroupRelation);
        ASSERT_EQ(defaults.size(), 1) << withHfe;
        EXPECT_EQ(defaults.begin()->fId, config->getId());
        EXPECT_EQ(defaults.begin()->sId, group->getId());
    }
}

// A save receives entities and relations of several types, and only the configuration's own types
// may reach the database.
TEST(ConfigurationTest, SaveStoresOnlyTheConfigurationsTypes)
{
    SyncTestBed bed;
    bed.configure(QString(), QString());
    auto category = bed.env->entityService->create<db::Selvaran_VisitorReasonCategory>();
    category->postCreate();
    category->setName("Delivery");
    category->setCode(7);
    category->save();
    auto visitor = bed.addGuest("Vera", "Kis", nullptr);
    auto service = bed.makeService();
    auto response = readConfig(*service);

    // The new category and the user are created but not saved. They are stored only if the save
    // accepts their types.
    auto added = bed.env->entityService->create<db::Selvaran_VisitorReasonCategory>();
    added->setName("Work");
    added->setCode(9);
    auto stranger = bed.env->entityService->create<db::User>();
    stranger->setLastName("Stranger");
    response.dataSet->addEntities(common::DataSet::EntitySet({std::shared_ptr<db::Entity>(added), std::shared_ptr<db::Entity>(stranger)}));
    // A visitor-reason link from the saved visitor to the first category is offered in the same
    // change set.
    response.dataSet->addRelations(common::DataSet::RelationSet(
        {common::RelationWithKeys(std::make_shared<db::Selvaran_VisitorReasonRelation>(), visitor->getId(), category->getId())}));
    ASSERT_FALSE(save(*service, response));

    // Two categories: the one saved before the read and the one added through the save.
    EXPECT_EQ(bed.env->entityService->getAll<db::Selvaran_VisitorReasonCategory>().size(), 2); // a type it stores
    // The added user was dropped.
    EXPECT_TRUE(bed.env->entityService
                    ->getMany<db::User>(common::SubjectPredicate<db::User>(common::PredicateOperator::Equal,
                                                                          db::User::LastName, QVariant("Stranger")))
                    .isEmpty());
    // The visitor-reason relation was dropped as well, so the visitor still has no reason.
    EXPECT_FALSE(bed.env->entityService->getById<db::User>(visitor->getId())->getSelvaranVisitorReason<false>());
}
