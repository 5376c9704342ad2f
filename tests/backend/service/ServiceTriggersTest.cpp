// What the service's triggers start: event notifications, the start of the services,
// and the contract operations, whose tasks wait for their caller.
#include "backend/SelvaranAPIService.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/EventTypeInfo.h"
#include "host/core/services/IEventControlService.h"
#include "host/core/services/ILifecycleService.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "tests/host/support/LogCapture.h"
#include "tests/backend/support/SyncTestBed.h"

#include <gtest/gtest.h>

#include <atomic>

namespace db = vantor::db;
namespace common = vantor::common;
namespace backend = vantor::backend;
using vantor::hfesim::HfeSimulator;
using vantor::testing::LogCapture;
using vantor::testing::SyncTestBed;

namespace {

// Counts the stores of HFE entities: a push stores its HFE once per pass.
std::shared_ptr<std::atomic<int>> countHfeStores(SyncTestBed& bed)
{
    auto counter = std::make_shared<std::atomic<int>>(0);
    bed.env->entityService->addChangeListener([counter](db::EntityType type, QList<int> const&) {
        if (type == db::EntityType::Selvaran_HFE)
            ++*counter;
    });
    return counter;
}

int eventPosition(SyncTestBed& bed, std::shared_ptr<db::Selvaran_HFE> const& hfe)
{
    return bed.env->entityService->getById<db::Selvaran_HFE>(hfe->getId())->getLastReceivedEventId();
}

} // namespace

TEST(ServiceTriggersTest, AnEventNotificationStartsOnePushPerHfeOnlyWhenItHoldsARelevantEvent)
{
    SyncTestBed bed;
    auto firstSim = bed.startSimulator();
    auto secondSim = bed.startSimulator();
    bed.configureClientCertificate();
    auto first = bed.addHfe(firstSim->baseUrl());
    auto second = bed.addHfe(secondSim->baseUrl());
    auto reader = bed.addDoor(first, "GATE-01");
    auto worker = bed.addWorker("815");
    auto service = bed.makeService(1500);
    bed.env->lifecycleService->initializeServices();
    bed.settle();
    firstSim->clearRequests();
    auto& events = *bed.env->eventControlService;

    struct Case {
        const char* name;
        QList<int> codes; // events stored before the notification
        bool unknownId;   // the notification names no stored event
        int pushes;       // passes, one store of an HFE each
        int requests;     // card reads sent to the first HFE
    };
    const QList<Case> cases{
        {"ids of no event", {}, true, 0, 0},
        {"only other codes", {common::EventTypeInfo::AccessDenied, common::EventTypeInfo::DoorForced}, false, 0, 0},
        {"several card reads", {1, 2, 1}, false, 2, 3},
        // A turnstile code starts the pushes although it is no card read the HFEs get.
        {"turnstile code only", {503}, false, 2, 0},
    };
    for (auto const& c : cases) {
        auto stores = countHfeStores(bed);
        const int before = firstSim->requestCount();
        QList<int> ids;
        for (int code : c.codes)
            ids << events.recordEvent(code, worker->getId(), reader->getId());
        events.notifyEvents(c.unknownId ? QList<int>{999999} : QList<int>{}, ids);
        bed.settle();
        EXPECT_EQ(stores->load(), c.pushes) << c.name;
        EXPECT_EQ(firstSim->requestCount() - before, c.requests) << c.name;
        EXPECT_EQ(secondSim->requestCount(), 0) << c.name;
        if (c.pushes > 0) { // both passes moved past everything stored so far
            EXPECT_EQ(eventPosition(bed, first), ids.last()) << c.name;
            EXPECT_EQ(eventPosition(bed, second), ids.last()) << c.name;
        }
    }
}

TEST(ServiceTriggersTest, WithoutHfesNothingIsStarted)
{
    SyncTestBed bed;
    auto reader = bed.addDoor(nullptr, "GATE-00");
    auto worker = bed.addWorker("815"); // a user no HFE has heard of
    auto service = bed.makeService(1000);
    bed.settle();
    const quint64 made = bed.env->taskService->createdTaskCount();
    bed.env->lifecycleService->initializeServices();
    bed.env->eventControlService->notifyEvents(
        {bed.env->eventControlService->recordEvent(1, worker->getId(), reader->getId())});
    bed.settle();
    EXPECT_EQ(bed.env->taskService->createdTaskCount(), made);
}

TEST(ServiceTriggersTest, OperationsWaitForTheirCallerAndASynchronisationSendsUsersBeforeEvents)
{
    SyncTestBed bed;
    auto simulator = bed.startSimulator(false); // no TLS set-up runs here: no certificate
    // A base URL ending in a slash keeps it: the path is appended as it is.
    auto hfe = bed.addHfe(simulator->baseUrl() + "/", 0, 0);
    auto reader = bed.addDoor(hfe, "GATE-01");
    auto worker = bed.addWorker("815");
    bed.env->eventControlService->recordEvent(1, worker->getId(), reader->getId());
    auto service = bed.makeService(1500);

    common::UserDataResponse response;
    response.dataSet = std::make_shared<common::DataSet>();
    backend::SelvaranWorkerData record;
    record.taxId_ = "TAX-1";
    const QList<std::shared_ptr<vexo::common::AsyncTask>> tasks{
        service->getConfig(), service->synchronizeDataWithHfes(), service->saveConfig(response),
        service->doHfeHealthCheck(hfe->getId()), service->WorkerDataProxy({record})};
    bed.settle();
    for (auto const& task : tasks)
        EXPECT_EQ(task->getState(), int(vexo::common::AsyncTask::State::Created));
    EXPECT_EQ(simulator->requestCount(), 0);

    LogCapture log;
    tasks[1]->runSync(false);
    bed.settle();
    QStringList posted;
    for (auto const& line : log.lines())
        if (line.startsWith("debug: [SELVARAN] SendData \""))
            posted << line;
    const QString base = simulator->baseUrl();
    EXPECT_EQ(posted, QStringList({"debug: [SELVARAN] SendData \"" + base + "//api/WorkerPid\"",
                                   "debug: [SELVARAN] SendData \"" + base + "//api/CardRead\""}));
    // The request target is the URL's path exactly, its empty segment included.
    QList<QByteArray> paths;
    for (auto const& request : simulator->requests())
        paths << request.path;
    EXPECT_EQ(paths, (QList<QByteArray>{"//api/WorkerPid", "//api/CardRead"}));
}
