#include "backend/SelvaranAPIService.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/ILifecycleService.h"
#include "host/core/services/TransactionLock.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "tests/host/support/LogCapture.h"
#include "tests/backend/support/SyncTestBed.h"
#include "tests/host/support/Eventually.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace db = vantor::db;
namespace backend = vantor::backend;
using vantor::hfesim::HfeSimulator;
using vantor::testing::LogCapture;
using vantor::testing::eventually;
using vantor::testing::SyncTestBed;

namespace {

QJsonObject onlyRecord(vantor::hfesim::RecordedRequest const& request)
{
    const QJsonArray array = QJsonDocument::fromJson(request.body).array();
    EXPECT_EQ(array.size(), 1);
    return array.at(0).toObject();
}

QStringList pids(HfeSimulator const& simulator)
{
    QStringList out;
    for (auto const& request : simulator.requests())
        out << QString::fromLatin1(request.path) + ":" + onlyRecord(request)["pidValue"].toString();
    return out;
}

// Two HFEs and users made before the service exists, so that only the runs the test
// starts offer them. The HFE further ahead is offered users first, whichever of the two
// was stored first (UserSyncOrderTest runs both ways).
class UserSyncTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ahead = bed.startSimulator();
        behind = bed.startSimulator();
        bed.configureClientCertificate();
        reason = bed.env->entityService->create<db::Selvaran_VisitorReasonCategory>();
        reason->postCreate();
        reason->setName("Delivery");
        reason->setCode(7);
        reason->save();
        anchor = bed.addWorker("1"); // users up to here are known to both HFEs
    }

    void makeHfes()
    {
        if (behindStoredFirst) {
            hfeBehind = bed.addHfe(behind->baseUrl(), 0, anchor->getId() - 1);
            hfeAhead = bed.addHfe(ahead->baseUrl(), 0, anchor->getId());
        } else {
            hfeAhead = bed.addHfe(ahead->baseUrl(), 0, anchor->getId());
            hfeBehind = bed.addHfe(behind->baseUrl(), 0, anchor->getId() - 1);
        }
        service = bed.makeService(1500);
        bed.env->lifecycleService->initializeServices(); // TLS settings and a first run
        bed.settle();
    }
    void run()
    {
        service->synchronizeDataWithHfes()->runSync(false);
        bed.settle();
    }
    int userPosition(std::shared_ptr<db::Selvaran_HFE> const& hfe)
    {
        return bed.env->entityService->getById<db::Selvaran_HFE>(hfe->getId())->getLastReceivedUserId();
    }
    QString pid(std::shared_ptr<db::User> const& user) { return QString::number(user->getId()); }

    bool behindStoredFirst = false; // the HFE further behind has the lower id
    SyncTestBed bed;
    std::unique_ptr<HfeSimulator> ahead, behind;
    std::shared_ptr<db::Selvaran_VisitorReasonCategory> reason;
    std::shared_ptr<db::User> anchor;
    std::shared_ptr<db::Selvaran_HFE> hfeAhead, hfeBehind;
    std::shared_ptr<backend::SelvaranAPIService> service;
};

// The tests of the order among HFEs, with either HFE stored first.
class UserSyncOrderTest : public UserSyncTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        behindStoredFirst = GetParam();
        UserSyncTest::SetUp();
    }
};

INSTANTIATE_TEST_SUITE_P(BothStoreOrders, UserSyncOrderTest, ::testing::Bool(),
                         [](::testing::TestParamInfo<bool> const& info) {
                             return std::string(info.param ? "BehindStoredFirst" : "AheadStoredFirst");
                         });

} // namespace

TEST_P(UserSyncOrderTest, NewUsersGoInIdOrderToTheHfeFurthestAheadWithTheirRecords)
{
    auto worker = bed.addWorker("0815");
    auto guest = bed.addGuest("Anna2", "Kiss 3rd", reason);
    auto oddWorker = bed.addWorker("A12");
    makeHfes();

    EXPECT_EQ(pids(*ahead),
              QStringList({"/api/WorkerPid:" + pid(worker), "/api/Visitor:" + pid(guest), "/api/WorkerPid:" + pid(oddWorker)}));
    EXPECT_EQ(behind->requestCount(), 0);
    EXPECT_EQ(userPosition(hfeAhead), oddWorker->getId());
    EXPECT_EQ(userPosition(hfeBehind), anchor->getId() - 1);

    auto requests = ahead->requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].body, "[\n        {\n            \"pidValue\": \"" + pid(worker).toUtf8() +
                                    "\",\n            \"workerOnConstructionId\": 815\n        }\n    ]");
    EXPECT_EQ(requests[0].clientCertificateSubject, "Selvaran Test Client");
    const QJsonObject visitor = onlyRecord(requests[1]);
    EXPECT_EQ(visitor["givenName"].toString(), "Anna");
    EXPECT_EQ(visitor["surname"].toString(), "Kiss rd");
    EXPECT_EQ(visitor["reasonOfEntryTypeId"].toInt(), 7);
    EXPECT_EQ(visitor["identificationTypeId"].toInt(), 2);
    EXPECT_EQ(visitor["identityCardNumber"].toString(), "ID-Kiss 3rd");
    EXPECT_EQ(onlyRecord(requests[2])["workerOnConstructionId"].toInt(), 0); // "A12" is no number

    // Nothing new: a later run offers nothing.
    run();
    EXPECT_EQ(ahead->requestCount(), 3);
}

TEST_P(UserSyncOrderTest, ARefusedUserGoesToTheNextHfeAndOneNobodyTakesStopsTheRun)
{
    auto first = bed.addWorker("11");
    auto second = bed.addWorker("12");
    ahead->setMode(HfeSimulator::Mode::Error);
    // The HFE ahead refuses the first user once, then accepts; the one behind takes it.
    ahead->setObserver([this](vantor::hfesim::RecordedRequest const&) { ahead->setMode(HfeSimulator::Mode::Ok); });
    makeHfes();
    EXPECT_EQ(pids(*ahead), QStringList({"/api/WorkerPid:" + pid(first), "/api/WorkerPid:" + pid(second)}));
    EXPECT_EQ(pids(*behind), QStringList({"/api/WorkerPid:" + pid(first)}));
    EXPECT_EQ(userPosition(hfeBehind), first->getId());
    EXPECT_EQ(userPosition(hfeAhead), second->getId()); // the order held for the whole run

    // Both refuse the next user: the one after it is not offered, and both come again.
    ahead->setObserver(nullptr);
    ahead->clearRequests();
    behind->clearRequests();
    ahead->setMode(HfeSimulator::Mode::Error);
    behind->setMode(HfeSimulator::Mode::Error);
    auto third = bed.addWorker("13"); // the user-change notification starts a run
    auto fourth = bed.addWorker("14");
    bed.settle();
    run();
    for (auto const& request : ahead->requests() + behind->requests())
        EXPECT_EQ(onlyRecord(request)["pidValue"].toString(), pid(third));
    EXPECT_GE(ahead->requestCount(), 1);
    ahead->setMode(HfeSimulator::Mode::Ok);
    run();
    EXPECT_EQ(userPosition(hfeAhead), fourth->getId());
    EXPECT_EQ(pids(*ahead).mid(pids(*ahead).size() - 2),
              QStringList({"/api/WorkerPid:" + pid(third), "/api/WorkerPid:" + pid(fourth)}));
}

TEST_F(UserSyncTest, AnHfeThatRefusesEveryUserIsWarnedAboutOncePerRunWithTheCause)
{
    auto first = bed.addWorker("11");
    auto second = bed.addWorker("12");
    ahead->setMode(HfeSimulator::Mode::Error);
    LogCapture log;
    makeHfes(); // one run: both users are refused ahead and taken behind
    EXPECT_EQ(pids(*behind), QStringList({"/api/WorkerPid:" + pid(first), "/api/WorkerPid:" + pid(second)}));
    EXPECT_EQ(ahead->requestCount(), 2);
    EXPECT_EQ(log.count(QStringLiteral("warning: [SELVARAN] HFE %1 (%2): sending user %3 to /api/WorkerPid failed: "
                                       "HTTP status 500")
                            .arg(hfeAhead->getId())
                            .arg(ahead->baseUrl(), pid(first))),
              1)
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(log.count("failed: HTTP status 500"), 1);
    EXPECT_EQ(log.count("debug: [SELVARAN] SendData failed"), 2); // the invoker's own lines stay
}

TEST_F(UserSyncTest, UsersThatCannotBeAnnouncedAreSkippedWithAWarning)
{
    auto noReason = bed.addGuest("Bela", "Nagy", nullptr);
    auto manual = bed.addWorker(QString());
    auto worker = bed.addWorker("21");
    LogCapture log;
    makeHfes();
    EXPECT_EQ(log.count("[SELVARAN] Added guest without reason. We can not sync with HFE"), 1);
    EXPECT_EQ(log.count("[SELVARAN] A user added without external id. We can not sync with HFE. You probably added a "
                        "user manually."),
              1);
    EXPECT_EQ(pids(*ahead), QStringList({"/api/WorkerPid:" + pid(worker)}));
    EXPECT_EQ(userPosition(hfeAhead), worker->getId());
    // Past the accepted user they are never offered (nor warned about) again.
    run();
    EXPECT_EQ(log.count("[SELVARAN] Added guest without reason"), 1);
    Q_UNUSED(noReason);
    Q_UNUSED(manual);
}

TEST_F(UserSyncTest, AUserStoredWhileTheServiceRunsIsAnnounced)
{
    makeHfes();
    ahead->clearRequests();
    auto worker = bed.addWorker("31");
    ASSERT_TRUE(ahead->waitForRequests(1, 10000));
    bed.settle();
    EXPECT_EQ(pids(*ahead), QStringList({"/api/WorkerPid:" + pid(worker)}));
    EXPECT_EQ(userPosition(hfeAhead), worker->getId());
}

TEST_F(UserSyncTest, UserChangesDuringARunMakeItRunExactlyOnceMore)
{
    makeHfes();
    service->getInvoker()->setRequestTimeout(20000); // the held post must not time out
    ahead->clearRequests();
    // The HFE ahead holds the first post of the next run until released.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    ahead->setObserver([&](vantor::hfesim::RecordedRequest const&) {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [&] { return release; });
    });
    auto& tasks = *bed.env->taskService;
    const quint64 before = tasks.createdTaskCount();
    ASSERT_EQ(tasks.activeTaskCount(), 0);
    auto first = bed.addWorker("41"); // its notification starts the run that is held
    ASSERT_TRUE(ahead->waitForRequests(1, 10000));
    // Of the tasks made since, the run and what it waits for stay held; only the
    // notification's delivery task ends.
    ASSERT_TRUE(eventually([&] {
        return tasks.activeTaskCount() == static_cast<int>(tasks.createdTaskCount() - before) - 1;
    }));
    const int busy = tasks.activeTaskCount();

    // Three users in one commit: one notification with three ids.
    const quint64 made = tasks.createdTaskCount();
    std::shared_ptr<db::User> second, third, fourth;
    {
        vantor::common::TransactionLock transaction(bed.env->entityService);
        second = bed.addWorker("42");
        third = bed.addWorker("43");
        fourth = bed.addWorker("44");
        transaction.allowCommit();
    }
    // The delivery task and the one task per id it starts have ended: each found the
    // run in progress.
    EXPECT_TRUE(eventually([&] { return tasks.createdTaskCount() >= made + 4 && tasks.activeTaskCount() <= busy; }));
    EXPECT_EQ(tasks.createdTaskCount(), made + 4);
    EXPECT_LE(tasks.activeTaskCount(), busy);

    // From here on both HFEs refuse, so every further run offers the second user once
    // to each HFE and stops there.
    ahead->setMode(HfeSimulator::Mode::Error);
    behind->setMode(HfeSimulator::Mode::Error);
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    bed.settle();
    ahead->setObserver(nullptr);
    EXPECT_EQ(pids(*ahead), QStringList({"/api/WorkerPid:" + pid(first), "/api/WorkerPid:" + pid(second)}));
    EXPECT_EQ(pids(*behind), QStringList({"/api/WorkerPid:" + pid(second)}));
    EXPECT_EQ(userPosition(hfeAhead), first->getId());

    // Both marks are clear again: the next run is a run, not a request to repeat.
    ahead->setMode(HfeSimulator::Mode::Ok);
    run();
    EXPECT_EQ(userPosition(hfeAhead), fourth->getId());
    EXPECT_EQ(pids(*ahead).mid(2), QStringList({"/api/WorkerPid:" + pid(second), "/api/WorkerPid:" + pid(third),
                                                 "/api/WorkerPid:" + pid(fourth)}));
}
