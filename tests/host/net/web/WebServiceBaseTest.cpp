/*
 * Drives WebServiceBase against an HfeSimulator served over TLS with test certificates, and checks
 * which POSTs succeed, what the server receives and how many connections it sees. Each test starts
 * a fresh simulator and builds a WebServiceBase on the shared task service and the main thread. It
 * then sets a client SSL configuration read from a PKCS#12 bundle and posts, either through the
 * post helper or by calling doPost directly. Between posts, the tests switch the simulator's mode
 * (Ok, Error, Hang, Drop), its error status and its idle closing to provoke failures. Its request
 * and connection counters show whether a post was sent again or a connection was reused.
 */
#include "host/testing/hfesim/HfeSimulator.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/net/web/HttpConnectionPool.h"
#include "host/net/web/WebServiceBase.h"
#include "tests/host/support/Eventually.h"
#include "tests/host/support/SimulatorOptions.h"
#include "tests/host/support/TestCertificates.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include <gtest/gtest.h>

using vantor::hfesim::HfeSimulator;
using vantor::testing::TestCertificates;
using vexo::common::AsyncTask;
using vexo::common::AsyncTaskService;
using vexo::common::HttpConnectionPool;
using vexo::common::WebServiceBase;

namespace {

// The SSL errors an operator may choose to ignore (self-signed ones excluded).
QList<QSslError> ignorableErrors()
{
    // Holds 23 error kinds, a count that IgnorableErrorsAcceptAnUntrustedServer checks after
    // setting them.
    QList<QSslError> errors;
    for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, -1, 23, 24})
        errors << QSslError(static_cast<QSslError::SslError>(code));
    return errors;
}

// Builds a client TLS configuration from a PKCS#12 bundle, taking the private key and certificate
// from it. The test server CA is trusted only when trustTestCa is set, so a false value leaves the
// server unverifiable. Answers nullptr when the file cannot be opened or the import fails, as with
// a wrong pass phrase; otherwise it answers a newly allocated configuration, which the tests hand
// to setSslConfiguration.
QSslConfiguration* clientConfiguration(QString const& bundle, QString const& password, bool trustTestCa)
{
    QFile file(bundle);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QSslKey key;
    QSslCertificate certificate;
    QList<QSslCertificate> chain;
    if (!QSslCertificate::importPkcs12(&file, &key, &certificate, &chain, password.toUtf8()))
        return nullptr;
    auto configuration = new QSslConfiguration();
    configuration->setPrivateKey(key);
    configuration->setLocalCertificate(certificate);
    if (trustTestCa)
        configuration->setCaCertificates(QSslCertificate::fromPath(TestCertificates::shared().serverCaCertificate));
    return configuration;
}

class WebServiceBaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        simulator = std::make_unique<HfeSimulator>(vantor::testing::simulatorOptions());
        QString error;
        // The simulator must be listening before any test reads its baseUrl; a failed start stops
        // the test here.
        ASSERT_TRUE(simulator->start(&error)) << error.toStdString();
        web = std::make_unique<WebServiceBase>(tasks, "", QCoreApplication::instance()->thread());
    }
    // Waits up to 20 s for the task service to go idle, so that tasks started with runUnmanaged
    // have finished before the fixture's members are destroyed.
    void TearDown() override { EXPECT_TRUE(tasks->waitForIdle(20000)); }

    // Runs a POST as the callers do (onEnded, then runSync) and answers its success.
    bool post(QString const& path, QByteArray const& body = "[]", int timeoutMs = 10000, bool acceptErrorStatus = false)
    {
        bool ok = false;
        // The handler writes ok through a reference to this frame, so it must have run by the time
        // runSync returns for the answer to hold.
        web->doPost(simulator->baseUrl() + path, body, {}, false, acceptErrorStatus, timeoutMs)
            ->onEnded([&](std::shared_ptr<AsyncTask>, bool success) { ok = success; }, true)
            ->runSync(true);
        return ok;
    }

    std::shared_ptr<AsyncTaskService> tasks = AsyncTaskService::create();
    std::unique_ptr<HfeSimulator> simulator;
    std::unique_ptr<WebServiceBase> web;
};

} // namespace

TEST_F(WebServiceBaseTest, PostWithClientCertificateIsAcceptedAndRecorded)
{
    auto const& certs = TestCertificates::shared();
    // Trusting the test CA lets the client verify the server; the bundle's certificate is the one
    // whose subject the simulator reports below.
    auto configuration = clientConfiguration(certs.clientBundle, certs.password, true);
    ASSERT_NE(configuration, nullptr);
    web->setSslConfiguration(configuration);

    // The body carries a non-ASCII name, so the byte comparison below also shows that the UTF-8
    // bytes reach the server unchanged.
    const QByteArray body = QString::fromUtf8("[\n    {\"surname\": \"Kovács\"}\n]").toUtf8();
    EXPECT_TRUE(post("/api/Visitor", body));
    auto requests = simulator->requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/Visitor");
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].clientCertificateSubject, "Selvaran Test Client");
}

TEST_F(WebServiceBaseTest, PostWithoutOrWithAForeignCertificateIsRefused)
{
    auto const& certs = TestCertificates::shared();
    auto trustOnly = new QSslConfiguration();
    trustOnly->setCaCertificates(QSslCertificate::fromPath(certs.serverCaCertificate));
    web->setSslConfiguration(trustOnly); // no client certificate
    EXPECT_FALSE(post("/api/CardRead"));
    web->setSslConfiguration(clientConfiguration(certs.rogueBundle, certs.password, true));
    EXPECT_FALSE(post("/api/CardRead"));
    web->setSslConfiguration(nullptr);
    EXPECT_FALSE(post("/api/CardRead"));
    // No request reached the server in any of the three setups. Refusals are checked only as a
    // lower bound of two, one each for the missing and the foreign certificate.
    EXPECT_EQ(simulator->requestCount(), 0);
    EXPECT_GE(simulator->refusedConnections(), 2);
    // A wrong pass phrase does not import.
    EXPECT_EQ(clientConfiguration(certs.clientBundle, "wrong", true), nullptr);
}

TEST_F(WebServiceBaseTest, ErrorStatusTimeOutAndDroppedConnectionFail)
{
    auto const& certs = TestCertificates::shared();
    web->setSslConfiguration(clientConfiguration(certs.clientBundle, certs.password, true));
    struct Case {
        const char* name;
        HfeSimulator::Mode mode;
    } cases[] = {{"500", HfeSimulator::Mode::Error}, {"hang", HfeSimulator::Mode::Hang}, {"drop", HfeSimulator::Mode::Drop}};
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        simulator->setMode(test.mode);
        // The 500 ms timeout lets the Hang case fail quickly instead of waiting the helper's
        // default of 10 s.
        EXPECT_FALSE(post("/api/CardRead", "[]", 500));
    }
    // Each request arrived once, none succeeded.
    EXPECT_EQ(simulator->requestCount(), 3);

    // The failure is stored in the task, with the reason.
    simulator->setMode(HfeSimulator::Mode::Error);
    // With no onEnded handler, the failure is read back from the task's stored exception, a
    // std::runtime_error whose message names the status.
    auto task = web->doPost(simulator->baseUrl() + "/api/CardRead", "[]", {}, false, false, 10000);
    task->runSync(false);
    ASSERT_TRUE(task->getStoredException());
    try {
        std::rethrow_exception(task->getStoredException());
    } catch (std::runtime_error const& e) {
        EXPECT_NE(std::string(e.what()).find("500"), std::string::npos) << e.what();
    }
    // An unusable URL fails the same way.
    EXPECT_EQ(web->doPost("ftp://127.0.0.1/x", "[]", {}, false, false, 1000)->runSync(false)->state(),
              AsyncTask::State::Failed);
}

TEST_F(WebServiceBaseTest, IgnorableErrorsAcceptAnUntrustedServer)
{
    auto const& certs = TestCertificates::shared();
    // The client does not trust the test CA.
    web->setSslConfiguration(clientConfiguration(certs.clientBundle, certs.password, false));
    // Without the test CA the server's certificate cannot be verified, so this post fails before
    // any request is sent.
    EXPECT_FALSE(post("/api/SelfCheck"));
    web->setIgnorableSslErrors(ignorableErrors());
    EXPECT_EQ(web->getIgnorableSslErrors().size(), 23);
    EXPECT_TRUE(post("/api/SelfCheck"));
    // Only errors of the listed kinds are ignored.
    web->setIgnorableSslErrors({QSslError(QSslError::CertificateExpired)});
    // CertificateExpired does not cover the errors this untrusted server raises, so the post fails
    // again; only the middle post reached the simulator.
    EXPECT_FALSE(post("/api/SelfCheck"));
    EXPECT_EQ(simulator->requestCount(), 1);
}

TEST_F(WebServiceBaseTest, PostsFromPoolThreadsAndTheMainThreadAtOnce)
{
    auto const& certs = TestCertificates::shared();
    web->setSslConfiguration(clientConfiguration(certs.clientBundle, certs.password, true));
    // Incremented from several pool threads at once, hence atomic.
    std::atomic<int> succeeded{0};
    for (int i = 0; i < 6; ++i) {
        // Each task captures i by value, because the loop variable changes before the tasks run.
        // Everything else, succeeded included, is captured by reference and outlives the tasks
        // because waitForIdle below waits for them.
        tasks->createTask([&, i](std::shared_ptr<AsyncTask>) {
            bool ok = false;
            web->doPost(simulator->baseUrl() + "/api/WorkerPid", QByteArray::number(i), {}, false, false, 10000)
                ->onEnded([&](std::shared_ptr<AsyncTask>, bool success) { ok = success; }, true)
                ->runSync(true);
            if (ok)
                ++succeeded;
        })->runUnmanaged();
    }
    // This main-thread post runs while the six pool tasks are in flight.
    EXPECT_TRUE(post("/api/WorkerPid", "main"));
    ASSERT_TRUE(tasks->waitForIdle(20000));
    EXPECT_EQ(succeeded.load(), 6);
    // The six pool posts plus the main-thread one.
    EXPECT_EQ(simulator->requestCount(), 7);
}

TEST_F(WebServiceBaseTest, OneConnectionServesSuccessivePostsFromAnyThread)
{
    auto const& certs = TestCertificates::shared();
    web->setSslConfiguration(clientConfiguration(certs.clientBundle, certs.password, true));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(post("/api/CardRead"));
    // One after the other from pool threads, as passes run.
    for (int i = 0; i < 3; ++i)
        tasks->createTask([&](std::shared_ptr<AsyncTask>) { EXPECT_TRUE(post("/api/CardRead")); })->runSync(false);
    EXPECT_EQ(simulator->requestCount(), 6);
    // All six posts, from the main thread and from pool threads alike, shared one connection.
    EXPECT_EQ(simulator->connectionCount(), 1);

    // Other TLS settings never use a connection made with the earlier ones.
    web->setSslConfiguration(clientConfiguration(certs.clientBundle, certs.password, true));
    EXPECT_TRUE(post("/api/CardRead"));
    EXPECT_EQ(simulator->connectionCount(), 2);
}

TEST_F(WebServiceBaseTest, AConnectionTheServerClosedWhileIdleIsReplacedBeforeSending)
{
    auto const& certs = TestCertificates::shared();
    web->setSslConfiguration(clientConfiguration(certs.clientBundle, certs.password, true));
    EXPECT_TRUE(post("/api/CardRead", "1"));
    for (int round = 2; round <= 4; ++round) {
        SCOPED_TRACE(round);
        // Each round the server closes the one idle connection, so the next post must open
        // another. After round n the server has seen n connections and n requests, none lost.
        EXPECT_EQ(simulator->closeIdleConnections(), 1);
        EXPECT_TRUE(post("/api/CardRead", QByteArray::number(round)));
        EXPECT_EQ(simulator->connectionCount(), round);
    }
    EXPECT_EQ(simulator->requestCount(), 4);
}

TEST_F(WebServiceBaseTest, APassHoldsOneConnectionAndReplacesABrokenOneOncePerPost)
{
    auto const& certs = TestCertificates::shared();
    web->setSslConfiguration(clientConfiguration(certs.clientBundle, certs.password, true));
    QList<bool> results;
    // A pass: one pool thread, a run of posts, the thread's connection held throughout.
    tasks->createTask([&](std::shared_ptr<AsyncTask>) {
        // The Hold lives for the whole task body, keeping this pool thread's connection through
        // every post below.
        const HttpConnectionPool::Hold hold;
        for (int i = 1; i <= 3; ++i)
            results << post("/api/CardRead", QByteArray::number(i));
        results << (simulator->connectionCount() == 1);
        // Closed by the server between two posts: replaced before the next one is sent.
        results << (simulator->closeIdleConnections() == 1);
        results << post("/api/CardRead", "4");
        // Dropped before the answer: that post fails; nothing is sent again.
        simulator->setMode(HfeSimulator::Mode::Drop);
        results << !post("/api/CardRead", "5");
        simulator->setMode(HfeSimulator::Mode::Ok);
        results << post("/api/CardRead", "6");
    })->runSync(false);
    // Eight checks: three posts, one connection so far, one idle connection closed, post 4, post 5
    // failing, post 6.
    EXPECT_EQ(results, (QList<bool>{true, true, true, true, true, true, true, true}));
    QList<QByteArray> bodies;
    for (auto const& request : simulator->requests())
        bodies << request.body;
    EXPECT_EQ(bodies, (QList<QByteArray>{"1", "2", "3", "4", "5", "6"}));
    // Three connections: the first, its replacement after the idle close, and the one opened after
    // the drop.
    EXPECT_EQ(simulator->connectionCount(), 3);
    // The pass over, its connection serves the next post, from any thread.
    EXPECT_TRUE(post("/api/CardRead", "7"));
    EXPECT_EQ(simulator->connectionCount(), 3);
}

TEST_F(WebServiceBaseTest, AServerIdleTimeOutCostsOnlyANewConnection)
{
    auto const& certs = TestCertificates::shared();
    HfeSimulator::Options options = vantor::testing::simulatorOptions();
    options.idleTimeoutMs = 50;
    // Replaces the fixture's simulator with one that closes connections left idle for 50 ms; the
    // unique_ptr assignment destroys the old one.
    simulator = std::make_unique<HfeSimulator>(options);
    ASSERT_TRUE(simulator->start());
    web->setSslConfiguration(clientConfiguration(certs.clientBundle, certs.password, true));
    EXPECT_TRUE(post("/api/CardRead"));
    // The server has closed the idle connection (however late its timer fired).
    ASSERT_TRUE(vantor::testing::eventually([this] { return simulator->openConnections() == 0; }));
    EXPECT_TRUE(post("/api/CardRead"));
    // The second post needed a new connection, yet neither post failed.
    EXPECT_EQ(simulator->connectionCount(), 2);
    EXPECT_EQ(simulator->requestCount(), 2);
}

TEST_F(WebServiceBaseTest, ADropBeforeTheAnswerFailsThePostOnceWithoutSendingItAgain)
{
    auto const& certs = TestCertificates::shared();
    web->setSslConfiguration(clientConfiguration(certs.clientBundle, certs.password, true));
    EXPECT_TRUE(post("/api/CardRead", "kept")); // the connection is open and idle now
    simulator->setMode(HfeSimulator::Mode::Drop);
    // Fails on the connection kept from the first post, which the server then drops.
    EXPECT_FALSE(post("/api/CardRead", "dropped on a kept connection"));
    // The dropped connection is not reused, so this attempt opens a second one and fails too.
    EXPECT_FALSE(post("/api/CardRead", "dropped on a new connection"));
    simulator->setMode(HfeSimulator::Mode::Ok);
    EXPECT_TRUE(post("/api/CardRead", "after"));
    // The server saw each POST once: nothing was sent again behind the caller's back.
    QList<QByteArray> bodies;
    for (auto const& request : simulator->requests())
        bodies << request.body;
    EXPECT_EQ(bodies, (QList<QByteArray>{"kept", "dropped on a kept connection", "dropped on a new connection", "after"}));
    // The first connection served "kept" and the first drop, the second served only the second
    // drop, and the third served "after".
    EXPECT_EQ(simulator->connectionCount(), 3);
}

TEST_F(WebServiceBaseTest, RepliesInChunksOrByLengthAndEveryStatusOutside2xxFails)
{
    auto const& certs = TestCertificates::shared();
    web->setSslConfiguration(clientConfiguration(certs.clientBundle, certs.password, true));
    int expected = 0;
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "content-length");
        simulator->setChunkedReplies(chunked);
        // Each pass sends 18 requests: one good post, two for each of the 8 statuses, and a
        // closing good post. Expected is cumulative, so after the chunked pass it is 36.
        expected += 18;
        simulator->setMode(HfeSimulator::Mode::Ok);
        EXPECT_TRUE(post("/api/CardRead"));
        simulator->setMode(HfeSimulator::Mode::Error);
        for (int status : {301, 302, 307, 308, 400, 404, 500, 503}) {
            SCOPED_TRACE(status);
            simulator->setErrorStatus(status);
            EXPECT_FALSE(post("/api/CardRead"));
            // The last argument of post accepts error statuses, so the same reply now counts as a
            // success.
            EXPECT_TRUE(post("/api/CardRead", "[]", 10000, true)); // unless error statuses are accepted
        }
        simulator->setMode(HfeSimulator::Mode::Ok);
        EXPECT_TRUE(post("/api/CardRead"));
        // Redirects were not followed; every answer left the connection usable.
        EXPECT_EQ(simulator->requestCount(), expected);
        // Checked in each pass but counted over both: all 36 requests of both passes share a
        // single connection.
        EXPECT_EQ(simulator->connectionCount(), 1);
    }
}

TEST_F(WebServiceBaseTest, FollowsOnlyMethodKeepingRedirectsWhenAsked)
{
    auto const& certs = TestCertificates::shared();
    web->setSslConfiguration(clientConfiguration(certs.clientBundle, certs.password, true));
    simulator->setMode(HfeSimulator::Mode::Error);
    simulator->setErrorStatus(307);
    const QString url = simulator->baseUrl() + "/api/CardRead";
    // The simulator redirects every time: a follower gives up after a few hops.
    EXPECT_EQ(web->doPost(url, "[]", {}, true, false, 10000)->runSync(false)->state(), AsyncTask::State::Failed);
    const auto requests = simulator->requests();
    // Six requests: the original and five followed hops, after which the post fails.
    ASSERT_EQ(requests.size(), 6);
    // The first hop goes to /moved/ with the method and body kept, as a 307 requires.
    EXPECT_EQ(requests[1].path, "/moved/api/CardRead");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, "[]");
    simulator->clearRequests();
    simulator->setErrorStatus(302); // would turn the POST into a GET: not followed
    EXPECT_EQ(web->doPost(url, "[]", {}, true, false, 10000)->runSync(false)->state(), AsyncTask::State::Failed);
    EXPECT_EQ(simulator->requestCount(), 1);
}

TEST_F(WebServiceBaseTest, AfterATimeOutTheNextPostUsesAFreshConnection)
{
    auto const& certs = TestCertificates::shared();
    web->setSslConfiguration(clientConfiguration(certs.clientBundle, certs.password, true));
    EXPECT_TRUE(post("/api/CardRead"));
    simulator->setMode(HfeSimulator::Mode::Hang);
    // A 300 ms timeout against a hanging server makes the post fail with a message that names that
    // limit.
    auto task = web->doPost(simulator->baseUrl() + "/api/CardRead", "[]", {}, false, false, 300);
    task->runSync(false);
    ASSERT_TRUE(task->getStoredException());
    try {
        std::rethrow_exception(task->getStoredException());
    } catch (std::runtime_error const& e) {
        EXPECT_NE(std::string(e.what()).find("timed out after 300 ms"), std::string::npos) << e.what();
    }
    simulator->setMode(HfeSimulator::Mode::Ok);
    EXPECT_TRUE(post("/api/CardRead"));
    EXPECT_EQ(simulator->requestCount(), 3);
    // Three requests and two connections: the hung connection is not reused after the timeout, so
    // the last post opens a new one.
    EXPECT_EQ(simulator->connectionCount(), 2);
}
