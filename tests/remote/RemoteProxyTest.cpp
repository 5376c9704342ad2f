// The remote proxy and its envelope call against a loopback HTTPS server with canned
// answers: what goes on the wire, how each kind of answer ends the call, the relays of
// cancellation, time-out and termination, and the messages of the signal channel.
#include "remote/RemoteSelvaranAPIService.h"

#include "host/core/api/APIException.h"
#include "host/core/api/RequestCanceledException.h"
#include "host/net/remote/ServerControlService.h"
#include "host/net/remote/SignalClient.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "tests/host/support/LogCapture.h"
#include "tests/remote/support/TaskOutcome.h"
#include "tests/host/support/TestCertificates.h"
#include "tests/remote/support/LoopbackServer.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

using namespace vantor;
using vantor::testing::LogCapture;
using vantor::testing::failedWith;
using vantor::testing::LoopbackServer;
using vexo::common::AsyncTask;

namespace {

const QByteArray kToken = "session-token-1";

// Builds a handler that ignores the request and always returns the given status and body; both are
// captured by value, so the handler stays valid after the caller's arguments are gone.
LoopbackServer::Handler answer(int status, QByteArray body)
{
    return [status, body](LoopbackServer::Request const&) { return LoopbackServer::Answer{status, body}; };
}

// Gives the top-level object of a request body; a body that is not a JSON object gives an empty
// object, so value() lookups on it yield undefined values instead of failing.
QJsonObject jsonOf(QByteArray const& text)
{
    return QJsonDocument::fromJson(text).object();
}


// A server-side call that waits until the test releases it.
struct Gate {
    // Guards open; the condition variable and the flag are only read or changed under it.
    std::mutex mutex;
    std::condition_variable changed;
    // Once set it stays set, so a wait() that starts after release() returns at once.
    bool open = false;
    // Sets the flag under the lock and notifies after the lock is dropped, so woken waiters can
    // take the mutex without blocking on the notifier.
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    // Blocks until release() or ten seconds pass; the predicate absorbs spurious wake-ups, and on
    // time-out it returns anyway, so a held server handler always answers in the end.
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [this] { return open; });
    }
};

// Gives each test a fresh loopback server, task service, control service carrying kToken, signal
// client and proxy; the proxy is built last because it takes the other three.
class RemoteProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tasks = vexo::common::AsyncTaskService::create();
        // The control service targets this server and trusts the CA that signed its certificate;
        // tests that swap the URL or CA change it here.
        control = std::make_shared<common::ServerControlService>(server.url(), LoopbackServer::caCertificateFile());
        control->setAuthToken(QString::fromUtf8(kToken));
        // The signal client shares the control service, so it reaches the same server with the
        // same session.
        signals_ = std::make_shared<remote::SignalClient>(control);
        proxy = std::make_shared<remote::RemoteSelvaranAPIService>(tasks, control, signals_);
    }

    void TearDown() override
    {
        // The proxy goes first, then up to ten seconds are given for background work, such as
        // relays a test started, to finish while the server is still up.
        proxy.reset();
        tasks->waitForIdle(10000);
    }

    // Keeps only the timing-tree lines, in log order, so a test can index them in groups of four
    // per call.
    QStringList benchmarkLines(LogCapture const& log) const
    {
        QStringList lines;
        for (auto const& line : log.lines())
            if (line.contains(QStringLiteral("[BENCHMARK]")))
                lines << line;
        return lines;
    }

    // Declared first, so it is destroyed last, after every member that talks to it.
    LoopbackServer server;
    std::shared_ptr<vexo::common::AsyncTaskService> tasks;
    std::shared_ptr<common::ServerControlService> control;
    std::shared_ptr<remote::SignalClient> signals_;
    std::shared_ptr<remote::RemoteSelvaranAPIService> proxy;
};

// Every handler answers a success envelope; each runSync ends before the next call starts, so the
// server records the five requests in call order: getConfig, doHfeHealthCheck,
// synchronizeDataWithHfes, saveConfig, WorkerDataProxy.
TEST_F(RemoteProxyTest, EachOperationPostsItsRecordWithTheSessionHeadersAndYieldsTheEnvelopesData)
{
    // The data carries userData with a typed entry; the proxy yields just its value, here a plain
    // QVariant true.
    server.handle("/api/SelvaranAPIService/getConfig",
                  answer(200, R"({"code": 0, "data": {"userData": {"ignoreSsl": {"type": "bool", "value": true}}}})"));
    server.handle("/api/SelvaranAPIService/doHfeHealthCheck", answer(200, R"({"code": 0, "data": true})"));
    // These operations answer an envelope with a code only.
    for (auto path : {"/api/SelvaranAPIService/synchronizeDataWithHfes", "/api/SelvaranAPIService/saveConfig",
                      "/api/SelvaranAPIService/WorkerDataProxy"})
        server.handle(path, answer(200, "{\n    \"code\": 0\n}"));

    LogCapture log;
    auto config = proxy->getConfig();
    config->runSync();
    ASSERT_EQ(config->state(), AsyncTask::State::Finished);
    EXPECT_EQ(config->getResult().userData.value(QStringLiteral("ignoreSsl")), QVariant(true));

    auto health = proxy->doHfeHealthCheck(7);
    health->runSync();
    ASSERT_EQ(health->state(), AsyncTask::State::Finished);
    EXPECT_TRUE(health->getResult());

    backend::SelvaranWorkerData worker;
    // The outgoing body must carry this value under the key "taxId".
    worker.taxId_ = QStringLiteral("8123456789");
    for (auto task : {proxy->synchronizeDataWithHfes(), proxy->saveConfig(common::UserDataResponse()),
                      proxy->WorkerDataProxy({worker})}) {
        task->runSync();
        EXPECT_EQ(task->state(), AsyncTask::State::Finished);
    }

    // The indexes below follow the fixed call order above.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5);
    // Operations without parameters post an empty object in exactly this formatting.
    EXPECT_EQ(requests[0].body, "{\n}");
    EXPECT_EQ(jsonOf(requests[1].body).value("hfeId").toInt(), 7);
    EXPECT_EQ(requests[2].body, "{\n}");
    // saveConfig sends its argument under the key "dataSetAndIgnoreError".
    EXPECT_TRUE(jsonOf(requests[3].body).value("dataSetAndIgnoreError").isObject());
    EXPECT_EQ(jsonOf(requests[4].body).value("data").toArray().at(0).toObject().value("taxId").toString(),
              QStringLiteral("8123456789"));
    // A set of request ids; five distinct ids prove that each call gets its own.
    QSet<QByteArray> ids;
    for (auto const& request : requests) {
        EXPECT_EQ(request.headers.value("auth-token"), kToken);
        EXPECT_FALSE(QUuid(request.headers.value("request-id")).isNull());
        // The company-id header goes out only after setCompanyId (see
        // CompanyIdGoesOutWhenTheSessionActsForACompany).
        EXPECT_FALSE(request.headers.contains("company-id"));
        ids.insert(request.headers.value("request-id"));
    }
    EXPECT_EQ(ids.size(), 5);
    // The start line prints the id in QUuid debug form with braces; the header holds it without
    // braces, so the header value is appended after "{".
    EXPECT_EQ(log.count(QStringLiteral("Starting remote call: SelvaranAPIService::getConfig - Request ID: QUuid(\"{") +
                        QString::fromLatin1(requests[0].headers.value("request-id"))),
              1);
    EXPECT_EQ(log.count(QStringLiteral("Starting remote call: SelvaranAPIService::WorkerDataProxy - Request ID:")), 1);

    // Four lines of the timing tree per call, children by name.
    const QStringList tree = benchmarkLines(log);
    ASSERT_EQ(tree.size(), 20);
    for (int call = 0; call < 5; ++call) {
        EXPECT_TRUE(tree[call * 4].contains(QStringLiteral("\"[BENCHMARK] \" \"remoteEnvelopeCall\" :  ")));
        EXPECT_TRUE(tree[call * 4 + 1].contains(QStringLiteral("\"[BENCHMARK] |_ \" \"HTTP envelope request response\"")));
        EXPECT_TRUE(tree[call * 4 + 2].contains(QStringLiteral("\"[BENCHMARK] |_ \" \"check error\"")));
        EXPECT_TRUE(tree[call * 4 + 3].contains(QStringLiteral("\"[BENCHMARK] |_ \" \"deserialize\"")));
    }
    // The request line names the loopback URL once per call.
    EXPECT_EQ(log.count(QStringLiteral("HTTP envelope request: \"https://127.0.0.1:")), 5);
    EXPECT_EQ(log.count(QStringLiteral("Envelope response: {")), 5);
}

// The secret must reach the wire but never the log; saveConfig writes no "Envelope request:" line,
// yet still logs its HTTP request line once.
TEST_F(RemoteProxyTest, SaveConfigKeepsItsBodyOutOfTheLog)
{
    server.handle("/api/SelvaranAPIService/saveConfig", answer(200, R"({"code": 0})"));
    common::UserDataResponse response;
    response.userData.insert(QStringLiteral("certificatePassword"), QStringLiteral("s3cret-pa55"));
    LogCapture log;
    auto task = proxy->saveConfig(response);
    task->runSync();
    ASSERT_EQ(task->state(), AsyncTask::State::Finished);
    // Without this check, a zero count in the log would prove nothing.
    ASSERT_TRUE(server.requests().value(0).body.contains("s3cret-pa55"));
    EXPECT_EQ(log.count(QStringLiteral("s3cret-pa55")), 0);
    EXPECT_EQ(log.count(QStringLiteral("Envelope request:")), 0);
    EXPECT_EQ(log.count(QStringLiteral("HTTP envelope request:")), 1);
}

// The message of an error envelope is split on "|#|": the first part becomes the message and the
// second the description; further parts are dropped and a missing part is empty.
TEST_F(RemoteProxyTest, ErrorEnvelopesFailTheCallWithCodeMessageAndDetail)
{
    // One message as sent, with the message and description it must split into.
    struct Case {
        QByteArray message;
        QString first;
        QString second;
    };
    const QList<Case> cases = {
        {"Invalid data.|#|InvalidData", QStringLiteral("Invalid data."), QStringLiteral("InvalidData")},
        {"no separator", QStringLiteral("no separator"), QString()},
        {"a|#|b|#|c", QStringLiteral("a"), QStringLiteral("b")},
        {"|#|", QString(), QString()},
    };
    for (auto const& c : cases) {
        // Encodes the message as a compact one-element JSON array and strips the brackets, so
        // ["a|#|b"] yields the quoted, escaped literal "a|#|b".
        const QByteArray body = "{\"code\": 1001, \"message\": " + QJsonDocument(QJsonArray{QString::fromUtf8(c.message)})
                                                                       .toJson(QJsonDocument::Compact)
                                                                       .mid(1)
                                                                       .chopped(1) +
                                "}";
        server.handle("/api/SelvaranAPIService/doHfeHealthCheck", answer(200, body));
        server.handle("/api/SelvaranAPIService/synchronizeDataWithHfes", answer(200, body));
        LogCapture log;
        // The cast gives the initializer list one element type; an operation with data and one
        // without must fail the same way.
        for (std::shared_ptr<AsyncTask> task : {std::static_pointer_cast<AsyncTask>(proxy->doHfeHealthCheck(1)),
                                                proxy->synchronizeDataWithHfes()}) {
            task->runSync();
            EXPECT_TRUE(failedWith<common::APIException>(task, [&](common::APIException const& e) {
                EXPECT_EQ(e.getCode(), 1001);
                EXPECT_EQ(e.getMessage(), c.first);
                EXPECT_EQ(e.getDescription(), c.second);
            })) << c.message.constData();
        }
        // The tree still prints, with "check error".
        EXPECT_EQ(log.count(QStringLiteral("\"check error\"")), 2);
    }
}

// An empty reply, non-JSON, non-objects, a code that is not a number and data of the wrong type
// all fail the call the same way.
TEST_F(RemoteProxyTest, RepliesThatAreNoEnvelopeFailWithASerializationError)
{
    const QList<QByteArray> replies = {"", "not json", "[1, 2]", "5", "\"text\"", R"({"code": "zero"})",
                                       R"({"code": 0, "data": "yes"})"};
    for (auto const& reply : replies) {
        server.handle("/api/SelvaranAPIService/doHfeHealthCheck", answer(200, reply));
        LogCapture log;
        auto task = proxy->doHfeHealthCheck(3);
        task->runSync();
        EXPECT_TRUE(failedWith<common::RemoteException>(task, [](common::RemoteException const& e) {
            // Type name, description and message are the same for every reply here; only the type
            // name at the end of the message depends on the operation.
            EXPECT_EQ(e.getTypeName(), QStringLiteral("SerializationException"));
            EXPECT_EQ(e.getDescription(), QStringLiteral("Error occurred during deserialization of the response."));
            EXPECT_EQ(e.getMessage(), QStringLiteral("Cannot deserialize response to envelope with type: b"));
        })) << reply.constData();
        // The critical line is the message, a newline, then the raw reply.
        EXPECT_EQ(log.count(QStringLiteral("critical: Cannot deserialize response to envelope with type: b\n") +
                            QString::fromUtf8(reply)),
                  1)
            << reply.constData();
        // A reply that is no envelope logs the deserialize step but never reaches the check error
        // step.
        EXPECT_EQ(log.count(QStringLiteral("\"deserialize\"")), 1);
        EXPECT_EQ(log.count(QStringLiteral("\"check error\"")), 0);
    }
    // The configuration's type name for the same failure.
    server.handle("/api/SelvaranAPIService/getConfig", answer(200, "[]"));
    server.handle("/api/SelvaranAPIService/saveConfig", answer(200, "[]"));
    auto config = proxy->getConfig();
    config->runSync();
    EXPECT_TRUE(failedWith<common::RemoteException>(config, [](common::RemoteException const& e) {
        EXPECT_EQ(e.getMessage(),
                  QStringLiteral("Cannot deserialize response to envelope with type: N6vantor6common16UserDataResponseE"));
    }));
    auto save = proxy->saveConfig(common::UserDataResponse());
    save->runSync();
    EXPECT_TRUE(failedWith<common::RemoteException>(save, [](common::RemoteException const& e) {
        EXPECT_EQ(e.getMessage(), QStringLiteral("Cannot deserialize response to envelope with type: v"));
    }));
}

// A missing data field yields the defaults: no dataSet, empty userData, and false for the health
// check.
TEST_F(RemoteProxyTest, AnEnvelopeWithOnlyACodeYieldsDefaults)
{
    server.handle("/api/SelvaranAPIService/getConfig", answer(200, R"({"code": 0})"));
    server.handle("/api/SelvaranAPIService/doHfeHealthCheck", answer(200, R"({"code": 0})"));
    auto config = proxy->getConfig();
    config->runSync();
    ASSERT_EQ(config->state(), AsyncTask::State::Finished);
    EXPECT_FALSE(config->getResult().dataSet);
    EXPECT_TRUE(config->getResult().userData.isEmpty());
    auto health = proxy->doHfeHealthCheck(1);
    health->runSync();
    ASSERT_EQ(health->state(), AsyncTask::State::Finished);
    EXPECT_FALSE(health->getResult());
}

// A 204 becomes RequestCanceledException, a 403 an HttpStatusException naming the status and body,
// and an unreachable address a TransportException.
TEST_F(RemoteProxyTest, HttpStatusesAndTransportFailuresFailTheCallNamingThem)
{
    // 204: the server ended the call without an answer; it never passes for success.
    server.handle("/api/SelvaranAPIService/synchronizeDataWithHfes", answer(204, ""));
    LogCapture log;
    auto ended = proxy->synchronizeDataWithHfes();
    ended->runSync();
    // The 204 logs the cancellation line once.
    EXPECT_TRUE(failedWith<common::RequestCanceledException>(ended));
    EXPECT_EQ(log.count(QStringLiteral("Request has been canceled. Request ID:")), 1);

    server.handle("/api/SelvaranAPIService/getConfig", answer(403, "Access denied"));
    auto refused = proxy->getConfig();
    refused->runSync();
    EXPECT_TRUE(failedWith<common::RemoteException>(refused, [](common::RemoteException const& e) {
        EXPECT_EQ(e.getTypeName(), QStringLiteral("HttpStatusException"));
        EXPECT_TRUE(e.getMessage().contains(QStringLiteral("403: Access denied"))) << e.getMessage().toStdString();
    }));

    // Nothing listens on the address: a transport failure. The call had no answer, so
    // the lock asks the (absent) server to cancel it; that only logs.
    control->setServerUrl(QUrl(QStringLiteral("https://127.0.0.1:1")));
    // Nothing listens on port 1 of the loopback address, so the connection is refused.
    auto unreachable = proxy->doHfeHealthCheck(1);
    unreachable->runSync();
    EXPECT_TRUE(failedWith<common::RemoteException>(unreachable, [](common::RemoteException const& e) {
        EXPECT_EQ(e.getTypeName(), QStringLiteral("TransportException"));
        EXPECT_TRUE(e.getMessage().contains(QStringLiteral("connection refused"))) << e.getMessage().toStdString();
    }));
}

// Trusting the shared test CA instead of the loopback server's fails the handshake before any
// request reaches a handler.
TEST_F(RemoteProxyTest, AServerWhoseCertificateTheClientDoesNotTrustIsRefused)
{
    server.handle("/api/SelvaranAPIService/getConfig", answer(200, R"({"code": 0})"));
    control->setCaCertificateFile(vantor::testing::TestCertificates::shared().caCertificate); // the wrong CA
    auto task = proxy->getConfig();
    task->runSync();
    EXPECT_TRUE(failedWith<common::RemoteException>(task, [](common::RemoteException const& e) {
        EXPECT_TRUE(e.getMessage().contains(QStringLiteral("TLS handshake failed"))) << e.getMessage().toStdString();
    }));
    // An empty list for the path shows that no request was handled.
    EXPECT_TRUE(server.requestsTo("/api/SelvaranAPIService/getConfig").isEmpty());
}

// The company id goes out as decimal text in the company-id header.
TEST_F(RemoteProxyTest, CompanyIdGoesOutWhenTheSessionActsForACompany)
{
    server.handle("/api/SelvaranAPIService/synchronizeDataWithHfes", answer(200, R"({"code": 0})"));
    control->setCompanyId(4);
    proxy->synchronizeDataWithHfes()->runSync();
    EXPECT_EQ(server.requests().value(0).headers.value("company-id"), QByteArray("4"));
}

TEST_F(RemoteProxyTest, RequestsGoOnlyToTheConfiguredServer)
{
    EXPECT_THROW(control->post(QUrl(QStringLiteral("https://127.0.0.2:443/api/x/y")), "{}", {}), common::RemoteException);
}

// One way of ending a running call: the call that ends the task, the state it must land in, the
// server path the relay must reach, and the prefix of its log line.
struct RelayCase {
    char const* name;
    std::function<void(std::shared_ptr<AsyncTask> const&)> end;
    AsyncTask::State state;
    QByteArray serverPath;
    char const* line;
};

TEST_F(RemoteProxyTest, CancellationTimeOutAndTerminationReachTheServerByRequestId)
{
    // Cancel and time-out both relay to /tasks/cancel; terminate relays to /tasks/terminate.
    const QList<RelayCase> cases = {
        {"cancel", [](std::shared_ptr<AsyncTask> const& t) { t->cancel(); }, AsyncTask::State::Canceled, "/tasks/cancel",
         "Dispatching cancellation of SelvaranAPIService::doHfeHealthCheck - Request ID:"},
        {"timeout", [](std::shared_ptr<AsyncTask> const& t) { t->timeout(); }, AsyncTask::State::TimedOut,
         "/tasks/cancel", "Dispatching timeout of SelvaranAPIService::doHfeHealthCheck - Request ID:"},
        {"terminate", [](std::shared_ptr<AsyncTask> const& t) { t->terminate(); }, AsyncTask::State::Terminated,
         "/tasks/terminate", "Dispatching termination of SelvaranAPIService::doHfeHealthCheck - Request ID:"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto gate = std::make_shared<Gate>();
        // The health-check handler holds until the relay arrives and then answers 204; a relay
        // that never comes leaves it waiting the full ten seconds.
        server.handle("/api/SelvaranAPIService/doHfeHealthCheck", [gate](LoopbackServer::Request const&) {
            gate->wait();
            return LoopbackServer::Answer{204, ""};
        });
        // The relay handler releases the held call, so the 204 arrives only after the relay.
        server.handle(c.serverPath, [gate](LoopbackServer::Request const&) {
            gate->release();
            return LoopbackServer::Answer{200, "{}"};
        });
        LogCapture log;
        auto task = proxy->doHfeHealthCheck(2);
        // The server keeps requests across iterations, so counts are taken first and each wait is
        // for one more than these.
        const int relaysBefore = server.requestsTo(c.serverPath).size();
        const int before = server.requestsTo("/api/SelvaranAPIService/doHfeHealthCheck").size();
        // Returns without waiting, so the test can end the task while its request is held.
        task->runUnmanaged();
        ASSERT_TRUE(server.waitForRequests("/api/SelvaranAPIService/doHfeHealthCheck", before + 1));
        // The id is read on the server side, so the relay can be matched to the call.
        const QByteArray requestId = server.requestsTo("/api/SelvaranAPIService/doHfeHealthCheck").last().headers.value("request-id");
        c.end(task);
        // The state changes at once, before the server answers.
        EXPECT_EQ(task->state(), c.state);
        ASSERT_TRUE(server.waitForRequests(c.serverPath, relaysBefore + 1));
        const auto relay = server.requestsTo(c.serverPath).last();
        EXPECT_EQ(relay.headers.value("request-id"), requestId);
        EXPECT_EQ(relay.headers.value("auth-token"), kToken);
        EXPECT_EQ(jsonOf(relay.body).value("service").toString(), QStringLiteral("SelvaranAPIService"));
        // The server's 204 ends the body; the task stays ended as the client ended it,
        // and the pending call is released.
        tasks->waitForIdle(10000);
        EXPECT_EQ(task->state(), c.state);
        EXPECT_FALSE(proxy->isPending(QUuid(requestId)));
        EXPECT_EQ(log.count(QString::fromLatin1(c.line) + QStringLiteral(" QUuid(\"{") + QString::fromLatin1(requestId)), 1);
        // The fresh LogCapture of each iteration sees the held call's 204 logged once.
        EXPECT_EQ(log.count(QStringLiteral("Request has been canceled. Request ID:")), 1);
    }
}

// The first task is cancelled before it runs, which has no effect, and it is never run; the second
// is cancelled from its own start handler, before any request id exists, so the relay carries the
// null id and nothing reaches the server.
TEST_F(RemoteProxyTest, ACallEndedBeforeItsBodyRanRelaysTheNullIdAndSendsNothing)
{
    LogCapture log;
    auto task = proxy->getConfig();
    task->cancel(); // not started: the runtime ignores it
    auto second = proxy->WorkerDataProxy({});
    second->onStarted([](std::shared_ptr<AsyncTask> self) { self->cancel(); }, false, nullptr);
    // Started off the main thread, its handlers run where the cancellation happens.
    std::thread([second] { second->runSync(); }).join();
    // The task ends Canceled even though its body never sent anything.
    EXPECT_EQ(second->state(), AsyncTask::State::Canceled);
    tasks->waitForIdle(10000);
    EXPECT_EQ(log.count(QStringLiteral("Dispatching cancellation of SelvaranAPIService::WorkerDataProxy - Request ID: "
                                       "QUuid(\"{00000000-0000-0000-0000-000000000000}\")")),
              1);
    // On failure, the whole captured log is printed to help diagnose it.
    EXPECT_TRUE(server.requests().isEmpty()) << log.lines().join('\n').toStdString();
}

// Only a well-formed configUpdated signal for this service emits; each malformed message is either
// ignored or logged once, as counted at the end.
TEST_F(RemoteProxyTest, SignalMessagesReachTheProxysMetaObject)
{
    QSignalSpy updated(proxy->meta(), &common::details::ISelvaranAPIServiceMeta::configUpdated);
    // Builds a compact frame whose message field is itself JSON text.
    auto frame = [](QString const& kind, QString const& service, QString const& message) {
        QJsonObject object{{"kind", kind}, {"service", service}, {"message", message}};
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    };
    LogCapture log;
    signals_->deliver(frame("signal", "SelvaranAPIService",
                            R"({"signal": {"signalName": "configUpdated", "params": {}}})"));
    // The one valid delivery; every later one must leave the count at one.
    EXPECT_EQ(updated.count(), 1);
    // A frame for another service emits nothing here.
    signals_->deliver(frame("signal", "OtherService", R"({"signal": {"signalName": "configUpdated", "params": {}}})"));
    // params that is not an object logs "Signal data error".
    signals_->deliver(frame("signal", "SelvaranAPIService", R"({"signal": {"signalName": "configUpdated", "params": 5}})"));
    // An unknown signal name logs that no such signal exists.
    signals_->deliver(frame("signal", "SelvaranAPIService", R"({"signal": {"signalName": "somethingElse", "params": {}}})"));
    signals_->deliver(frame("signal", "SelvaranAPIService", R"({"nothing": 1})"));
    // A callback frame names its type in typeInfo; an unknown type is logged by name.
    signals_->deliver(frame("callback", "SelvaranAPIService",
                            R"({"callback": {"signalName": "x", "params": {}, "typeInfo": "T"}})"));
    // Without typeInfo, the logged type is "nullopt".
    signals_->deliver(frame("callback", "SelvaranAPIService", R"({"callback": {"signalName": "x", "params": {}}})"));
    signals_->deliver(frame("callbackRemoved", "SelvaranAPIService",
                            R"({"callback": {"signalName": "{6b7d3d0e-0d2c-4b6e-9a57-1f5c2a1b0c9d}", "params": {}}})"));
    // A callbackRemoved message that is not JSON logs a critical removal error.
    signals_->deliver(frame("callbackRemoved", "SelvaranAPIService", "garbage"));
    signals_->deliver("not a frame");
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(log.count(QStringLiteral("critical: Deserialization error in \"SelvaranAPIService\" while handling signals.")), 1);
    EXPECT_EQ(log.count(QStringLiteral("No signal with name \"somethingElse\" is present in \"SelvaranAPIService\"")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Signal data error in \"SelvaranAPIService\"")), 1);
    EXPECT_EQ(log.count(QStringLiteral("No callback with type \"T\" is defined in \"SelvaranAPIService\"")), 1);
    EXPECT_EQ(log.count(QStringLiteral("No callback with type \"nullopt\" is defined in \"SelvaranAPIService\"")), 1);
    EXPECT_EQ(log.count(QStringLiteral("critical: Error while removing a callback in \"SelvaranAPIService\"")), 1);
}

// Progress frames name a pending call by request id and value; delivered while the server holds
// the call, they reach onProgress in order.
TEST_F(RemoteProxyTest, ProgressOfAPendingCallReachesItsTask)
{
    auto gate = std::make_shared<Gate>();
    server.handle("/api/SelvaranAPIService/synchronizeDataWithHfes", [gate](LoopbackServer::Request const&) {
        gate->wait();
        return LoopbackServer::Answer{200, R"({"code": 0})"};
    });
    auto task = proxy->synchronizeDataWithHfes();
    QList<int> seen;
    std::mutex seenMutex;
    // The handler may run on another thread, so the list is guarded.
    task->onProgress(
        [&](std::shared_ptr<AsyncTask>, int value) {
            std::lock_guard<std::mutex> lock(seenMutex);
            seen << value;
        },
        false, nullptr);
    task->runUnmanaged();
    ASSERT_TRUE(server.waitForRequests("/api/SelvaranAPIService/synchronizeDataWithHfes", 1));
    // The header carries the id without braces; the message format adds them.
    const QString id = QString::fromLatin1(server.requests().value(0).headers.value("request-id"));
    for (int value : {10, 20}) {
        // data.first is the call's id in braces and data.second the progress value, for example
        // 10.
        const QString message = QStringLiteral(R"({"data": {"first": "{%1}", "second": %2}})").arg(id).arg(value);
        signals_->deliver(QString::fromUtf8(QJsonDocument(QJsonObject{{"kind", "progress"},
                                                                      {"service", "SelvaranAPIService"},
                                                                      {"message", message}})
                                                .toJson()));
    }
    // Released only after both frames, so they arrive while the call is pending.
    gate->release();
    tasks->waitForIdle(10000);
    EXPECT_EQ(task->state(), AsyncTask::State::Finished);
    // Taken before reading, since the handler may still hold the lock.
    std::lock_guard<std::mutex> lock(seenMutex);
    EXPECT_EQ(seen, (QList<int>{10, 20}));
}

// A stack-allocated proxy has no shared owner: a call throws std::bad_weak_ptr, yet meta() still
// works without an owner or a signal client.
TEST(RemoteProxyOwnership, AProxyThatNoSharedPointerOwnsCannotMakeCalls)
{
    auto tasks = vexo::common::AsyncTaskService::create();
    remote::RemoteSelvaranAPIService proxy(tasks, std::make_shared<common::ServerControlService>(), nullptr);
    EXPECT_THROW(proxy.getConfig(), std::bad_weak_ptr);
    EXPECT_NE(proxy.meta(), nullptr);
}

} // namespace
