// The remote proxy over loopback HTTPS against the real host server, dispatcher,
// synchronisation service, session routes and signal channel.
#include "tests/remote/endtoend/RemoteTestBed.h"

#include "backend/SelvaranAPIService.h"
#include "host/core/api/APIException.h"
#include "host/core/api/RequestCanceledException.h"
#include "host/net/auth/AuthenticationService.h"
#include "host/core/entity/Entities.h"
#include "host/net/remote/ServerControlService.h"
#include "host/net/remote/SignalClient.h"
#include "host/net/server/HostServer.h"
#include "host/net/signal/SignalServer.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "remote/RemoteSelvaranAPIService.h"
#include "server/SelvaranAPIServiceDispatcher.h"
#include "tests/host/support/LogCapture.h"
#include "tests/host/support/Eventually.h"
#include "tests/remote/support/TaskOutcome.h"
#include "tests/host/support/TestCertificates.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vantor;
using vantor::hfesim::HfeSimulator;
using vantor::testing::LogCapture;
using vantor::testing::eventually;
using vantor::testing::failedWith;
using vantor::testing::RemoteTestBed;
using vexo::common::AsyncTask;

namespace {



// Against the real server and a running simulator, with one HFE and two doors, each of the five
// operations succeeds for the admin; the health check runs twice.
TEST(RemoteEndToEnd, EachOperationThroughTheDispatcher)
{
    RemoteTestBed bed;
    auto simulator = bed.startSimulator();
    bed.configureClientCertificate();
    auto hfe = bed.addHfe(simulator->baseUrl());
    bed.addDoor(hfe, QStringLiteral("D-1"));
    bed.addDoor(hfe, QStringLiteral("D-2"));
    auto client = bed.clientFor(QStringLiteral("admin"));

    LogCapture log;
    auto config = client.proxy->getConfig();
    config->runSync();
    ASSERT_EQ(config->state(), AsyncTask::State::Finished);
    const common::UserDataResponse response = config->getResult();
    ASSERT_TRUE(response.dataSet);
    const auto hfes = response.dataSet->getEntities(db::EntityType::Selvaran_HFE);
    ASSERT_EQ(hfes.size(), 1);
    // The HFE's base URL comes back as stored.
    EXPECT_EQ(std::static_pointer_cast<db::Selvaran_HFE>(*hfes.begin())->getBaseURL(), simulator->baseUrl());
    EXPECT_EQ(response.dataSet->getRelations(db::RelationType::Selvaran_HFEDoorsRelation).size(), 2);
    // Config entities reach the client with empty passwords.
    for (auto const& entity : response.dataSet->getEntities(db::EntityType::Selvaran_Config))
        EXPECT_TRUE(std::static_pointer_cast<db::Selvaran_Config>(entity)->getPassword().isEmpty());

    auto healthy = client.proxy->doHfeHealthCheck(hfe->getId());
    healthy->runSync();
    ASSERT_EQ(healthy->state(), AsyncTask::State::Finished);
    EXPECT_TRUE(healthy->getResult());
    // After the simulator stops, the health check still finishes, but with false.
    simulator->stop();
    auto down = client.proxy->doHfeHealthCheck(hfe->getId());
    down->runSync();
    ASSERT_EQ(down->state(), AsyncTask::State::Finished);
    EXPECT_FALSE(down->getResult());

    auto sync = client.proxy->synchronizeDataWithHfes();
    sync->runSync();
    EXPECT_EQ(sync->state(), AsyncTask::State::Finished);

    // Saving what was read back (ignoreSsl switched on).
    common::UserDataResponse changed = response;
    changed.userData.insert(QStringLiteral("ignoreSsl"), true);
    auto save = client.proxy->saveConfig(changed);
    save->runSync();
    EXPECT_EQ(save->state(), AsyncTask::State::Finished);

    backend::SelvaranWorkerData worker;
    worker.taxId_ = QStringLiteral("8123456780");
    worker.surname_ = QStringLiteral("Kovács");
    worker.givenName_ = QStringLiteral("Anna");
    auto import = client.proxy->WorkerDataProxy({worker});
    import->runSync();
    EXPECT_EQ(import->state(), AsyncTask::State::Finished);

    // Four timing-tree lines per call, in their order.
    QStringList tree;
    for (auto const& line : log.lines())
        if (line.contains(QStringLiteral("[BENCHMARK]")))
            tree << line;
    // Six calls: getConfig, two health checks, synchronize, save and import.
    ASSERT_EQ(tree.size(), 4 * 6);
    for (int call = 0; call < 6; ++call) {
        EXPECT_TRUE(tree[4 * call].contains(QStringLiteral("\"remoteEnvelopeCall\"")));
        EXPECT_TRUE(tree[4 * call + 1].contains(QStringLiteral("\"HTTP envelope request response\"")));
        EXPECT_TRUE(tree[4 * call + 2].contains(QStringLiteral("\"check error\"")));
        EXPECT_TRUE(tree[4 * call + 3].contains(QStringLiteral("\"deserialize\"")));
    }
}

// A service's API error reaches the caller with its code, message and description; role refusals
// and expired sessions arrive as HTTP statuses.
TEST(RemoteEndToEnd, RefusalsAndApiErrorsReachTheCaller)
{
    RemoteTestBed bed;
    auto reader = bed.clientFor(QStringLiteral("reader"));

    // An API error of the service: code, message and detail apart.
    auto admin = bed.clientFor(QStringLiteral("admin"));
    // An empty UserDataResponse is rejected as APIException::InvalidData, whose pair supplies the
    // code and description.
    auto invalid = admin.proxy->saveConfig(common::UserDataResponse());
    invalid->runSync();
    EXPECT_TRUE(failedWith<common::APIException>(invalid, [](common::APIException const& e) {
        EXPECT_EQ(e.getCode(), common::APIException::InvalidData.first);
        EXPECT_EQ(e.getMessage(), QStringLiteral("Invalid data."));
        EXPECT_EQ(e.getDescription(), common::APIException::InvalidData.second);
    }));

    // A reader may read but not save.
    auto read = reader.proxy->getConfig();
    read->runSync();
    EXPECT_EQ(read->state(), AsyncTask::State::Finished);
    // The reader role gets 403 for saving.
    auto refused = reader.proxy->saveConfig(common::UserDataResponse());
    refused->runSync();
    EXPECT_TRUE(failedWith<common::RemoteException>(refused, [](common::RemoteException const& e) {
        EXPECT_TRUE(e.getMessage().contains(QStringLiteral("403: Access denied"))) << e.getMessage().toStdString();
    }));

    // After log-out the token is worthless.
    const QString token = reader.server->getAuthToken();
    reader.server->logout();
    reader.server->setAuthToken(token);
    auto late = reader.proxy->getConfig();
    late->runSync();
    EXPECT_TRUE(failedWith<common::RemoteException>(late, [](common::RemoteException const& e) {
        EXPECT_TRUE(e.getMessage().contains(QStringLiteral("401: Authentication required"))) << e.getMessage().toStdString();
    }));

    // A wrong password opens no session.
    auto server = std::make_shared<common::ServerControlService>(QUrl(bed.hostServer->baseUrl()),
                                                                 vantor::testing::TestCertificates::shared().serverCaCertificate);
    // A wrong password throws and leaves the service logged out.
    EXPECT_THROW(server->login(QStringLiteral("admin"), QStringLiteral("wrong password")), common::RemoteException);
    EXPECT_FALSE(server->isLoggedIn());
}

TEST(RemoteEndToEnd, CancellingAndTerminatingAPendingCallByRequestId)
{
    RemoteTestBed bed(1500);
    // The simulator in Hang mode keeps the health check pending until it is ended.
    auto simulator = bed.startSimulator(true, HfeSimulator::Mode::Hang);
    bed.configureClientCertificate();
    auto hfe = bed.addHfe(simulator->baseUrl());
    auto client = bed.clientFor(QStringLiteral("admin"));

    // The same pending call is ended once by cancel and once by terminate, each with a fresh log.
    for (bool terminate : {false, true}) {
        SCOPED_TRACE(terminate ? "terminate" : "cancel");
        LogCapture log;
        auto task = client.proxy->doHfeHealthCheck(hfe->getId());
        const int before = simulator->requestCount();
        task->runUnmanaged();
        // Waits until the simulator has the request, so the call is in flight on the server.
        ASSERT_TRUE(simulator->waitForRequests(before + 1, 10000));
        if (terminate)
            task->terminate();
        else
            task->cancel();
        EXPECT_EQ(task->state(), terminate ? AsyncTask::State::Terminated : AsyncTask::State::Canceled);
        // After the environment's tasks drain, the task still holds the state the client gave it.
        ASSERT_TRUE(bed.env->taskService->waitForIdle(20000));
        EXPECT_EQ(task->state(), terminate ? AsyncTask::State::Terminated : AsyncTask::State::Canceled);
        // The dispatcher logs on the server side which kind of ending it received.
        EXPECT_EQ(log.count(terminate ? QStringLiteral("SelvaranAPIServiceDispatcher: Task terminated:")
                                      : QStringLiteral("SelvaranAPIServiceDispatcher: Task cancelled:")),
                  1);
        // The pending call's empty answer logs the cancellation once on the client.
        EXPECT_EQ(log.count(QStringLiteral("Request has been canceled. Request ID:")), 1)
            << log.lines().join('\n').toStdString();
    }
}

// Emitting on the service's meta object reaches every connected client through the signal channel;
// eventually() polls until both spies count one.
TEST(RemoteEndToEnd, ConfigUpdatedReachesConnectedClients)
{
    RemoteTestBed bed;
    auto first = bed.clientFor(QStringLiteral("admin"));
    auto second = bed.clientFor(QStringLiteral("reader"));
    QSignalSpy firstSpy(first.proxy->meta(), &common::details::ISelvaranAPIServiceMeta::configUpdated);
    QSignalSpy secondSpy(second.proxy->meta(), &common::details::ISelvaranAPIServiceMeta::configUpdated);
    QSignalSpy serviceSpy(bed.service->meta(), &common::details::ISelvaranAPIServiceMeta::configUpdated);
    emit bed.service->meta()->configUpdated();
    ASSERT_TRUE(eventually([&] { return firstSpy.count() == 1 && secondSpy.count() == 1; }));

    // Saving through the proxy does not itself emit it, neither on the server nor on
    // the client that saved.
    auto config = first.proxy->getConfig();
    config->runSync();
    ASSERT_EQ(config->state(), AsyncTask::State::Finished);
    common::UserDataResponse changed = config->getResult();
    changed.userData.insert(QStringLiteral("ignoreSsl"), true);
    auto save = first.proxy->saveConfig(changed);
    save->runSync();
    ASSERT_EQ(save->state(), AsyncTask::State::Finished);
    // Lets queued deliveries run, so a stray emission would show in the counts below.
    QCoreApplication::processEvents();
    EXPECT_EQ(serviceSpy.count(), 1); // the one emitted above
    EXPECT_EQ(firstSpy.count(), 1);
    EXPECT_EQ(secondSpy.count(), 1);
}

// Closing a client's signal channel makes the server end that client's pending calls; the task
// fails with RequestCanceledException and the server counts no clients.
TEST(RemoteEndToEnd, AClientWhoseChannelGoesAwayHasItsPendingCallsTerminated)
{
    RemoteTestBed bed(1500);
    auto simulator = bed.startSimulator(true, HfeSimulator::Mode::Hang);
    bed.configureClientCertificate();
    auto hfe = bed.addHfe(simulator->baseUrl());
    auto client = bed.clientFor(QStringLiteral("admin"));
    // Waits until the channel is registered, so closing it is seen by the server.
    ASSERT_TRUE(eventually([&] { return bed.signalServer->clientCount() == 1; }));

    LogCapture log;
    auto task = client.proxy->doHfeHealthCheck(hfe->getId());
    task->runUnmanaged();
    // The call is pending in the simulator before the channel closes.
    ASSERT_TRUE(simulator->waitForRequests(1, 10000));
    client.signalClient->close();
    ASSERT_TRUE(bed.env->taskService->waitForIdle(20000));
    // The server ended the call without an answer: the client does not take that for
    // success.
    EXPECT_TRUE(failedWith<common::RequestCanceledException>(task));
    EXPECT_EQ(bed.signalServer->clientCount(), 0);
}

} // namespace
