/*
 * Runs SelvaranInvokerService against an HFE simulator over TLS with a client certificate. Each
 * test starts a simulator from the SyncTestBed and creates an invoker on the application thread,
 * with the test client certificate and a 1500 ms timeout. The tests cover the exact request
 * bodies, results of false rather than exceptions on every kind of failure, replacement of the TLS
 * settings while posts are in flight, and an invoker kept alive by its pending function.
 */
#include "backend/SelvaranInvokerService.h"
#include "host/testing/hfesim/HfeSimulator.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "tests/backend/support/SyncTestBed.h"
#include "tests/host/support/TestCertificates.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using vantor::backend::SelvaranCardRead;
using vantor::backend::SelvaranInvokerService;
using vantor::backend::SelvaranSelfCheck;
using vantor::backend::SelvaranVisitor;
using vantor::hfesim::HfeSimulator;
using vantor::testing::SyncTestBed;
using vantor::testing::TestCertificates;

namespace {

// Loads the client key and certificate from the PKCS#12 test bundle. It returns nullptr when the
// file cannot be opened or imported.
QSslConfiguration* clientConfiguration()
{
    auto const& certs = TestCertificates::shared();
    QFile file(certs.clientBundle);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QSslKey key;
    QSslCertificate certificate;
    QList<QSslCertificate> chain;
    if (!QSslCertificate::importPkcs12(&file, &key, &certificate, &chain, certs.password.toUtf8()))
        return nullptr;
    auto configuration = new QSslConfiguration();
    configuration->setPrivateKey(key);
    configuration->setLocalCertificate(certificate);
    return configuration;
}

// Runs a function task as the service does and answers its result.
bool waitFor(std::shared_ptr<vexo::common::AsyncFunction<bool>> function)
{
    // delivered tells a false result apart from a handler that never ran.
    bool result = false;
    bool delivered = false;
    // The handler is registered before runSync, so the result is already stored when runSync
    // returns.
    function->onResultAvailable([&](bool ok) { result = ok; delivered = true; }, true)->runSync(false);
    EXPECT_TRUE(delivered);
    return result;
}

class InvokerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        simulator = bed.startSimulator();
        invoker = std::make_shared<SelvaranInvokerService>(bed.env->taskService, QCoreApplication::instance()->thread());
        invoker->setSslConfiguration(clientConfiguration());
        // The short timeout keeps the Hang case from stalling the test.
        invoker->setRequestTimeout(1500);
    }

    SyncTestBed bed;
    std::unique_ptr<HfeSimulator> simulator;
    std::shared_ptr<SelvaranInvokerService> invoker;
};

} // namespace

TEST_F(InvokerTest, CardReadBodyIsTheOneElementArrayTheHfesRead)
{
    SelvaranCardRead read;
    read.dateTime_ = "2024-03-05T08:15:30.250Z";
    read.directionId_ = 1;
    read.gateSerialNumber_ = "GATE-01";
    read.pidValue_ = "1042";
    EXPECT_TRUE(waitFor(invoker->postDataList(simulator->baseUrl() + "/api/CardRead", QList<SelvaranCardRead>{read})));

    auto requests = simulator->requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/CardRead");
    EXPECT_EQ(requests[0].clientCertificateSubject, "Selvaran Test Client");
    // The exact bytes are compared, whitespace and indentation included, so any change in the
    // writer's layout fails here.
    const QByteArray expected = "[\n"
                                "        {\n"
                                "            \"dateTime\": \"2024-03-05T08:15:30.250Z\",\n"
                                "            \"directionId\": 1,\n"
                                "            \"gateSerialNumber\": \"GATE-01\",\n"
                                "            \"pidValue\": \"1042\"\n"
                                "        }\n"
                                "    ]";
    EXPECT_EQ(requests[0].body, expected);
}

TEST_F(InvokerTest, BodiesOfEmptyListsSelfChecksAndNonAsciiTexts)
{
    const QString base = simulator->baseUrl();
    // An empty list must still be posted, and it must be sent as the body "[]".
    EXPECT_TRUE(waitFor(invoker->postDataList(base + "/api/CardRead", QList<SelvaranCardRead>{})));
    SelvaranSelfCheck check;
    check.selfCheckId_ = "12345";
    EXPECT_TRUE(waitFor(invoker->healthCheck(base + "/api/SelfCheck", check)));
    SelvaranVisitor visitor;
    visitor.surname_ = QString::fromUtf8("Kovács Ödön");
    EXPECT_TRUE(waitFor(invoker->postDataList(base + "/api/Visitor", QList<SelvaranVisitor>{visitor})));

    auto requests = simulator->requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].body, "[]");
    EXPECT_EQ(requests[1].path, "/api/SelfCheck");
    EXPECT_EQ(requests[1].body, "{\n        \"selfCheckId\": \"12345\"\n    }");
    EXPECT_EQ(requests[2].path, "/api/Visitor");
    // The surname must arrive as raw UTF-8 inside the JSON text, not escaped.
    EXPECT_TRUE(requests[2].body.contains(QString::fromUtf8("\"surname\": \"Kovács Ödön\"").toUtf8()));
}

TEST_F(InvokerTest, FailuresAreFalseNeverExceptions)
{
    // A port nobody listens on.
    QTcpServer probe;
    // Listening on port 0 lets the system pick a free port. Closing it afterwards leaves a URL
    // where nothing answers.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString closed = QStringLiteral("https://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();

    struct Case {
        const char* name;
        HfeSimulator::Mode mode;
        QString url;
    };
    const QList<Case> cases{
        {"unreachable", HfeSimulator::Mode::Ok, closed + "/api/CardRead"},
        {"error status", HfeSimulator::Mode::Error, simulator->baseUrl() + "/api/CardRead"},
        {"hangs", HfeSimulator::Mode::Hang, simulator->baseUrl() + "/api/CardRead"},
        {"drops", HfeSimulator::Mode::Drop, simulator->baseUrl() + "/api/CardRead"},
        {"invalid url", HfeSimulator::Mode::Ok, "not a url"},
    };
    // The mode is set before both operations, so postDataList and healthCheck each meet every
    // failure.
    for (auto const& c : cases) {
        simulator->setMode(c.mode);
        EXPECT_FALSE(waitFor(invoker->postDataList(c.url, QList<SelvaranCardRead>{SelvaranCardRead()}))) << c.name;
        EXPECT_FALSE(waitFor(invoker->healthCheck(c.url, SelvaranSelfCheck()))) << c.name;
    }
    // Without a client certificate the HFE refuses the connection.
    simulator->setMode(HfeSimulator::Mode::Ok);
    // Clearing the TLS configuration removes the client certificate for the following call.
    invoker->setSslConfiguration(nullptr);
    EXPECT_FALSE(waitFor(invoker->healthCheck(simulator->baseUrl() + "/api/SelfCheck", SelvaranSelfCheck())));
}

TEST_F(InvokerTest, TlsSettingsReplacedWhilePostsRun)
{
    std::atomic<bool> stop{false};
    // Replaces the TLS configuration and the ignorable errors every 2 ms while the posts run on
    // other threads.
    std::thread swapper([&] {
        while (!stop) {
            invoker->setSslConfiguration(clientConfiguration());
            invoker->setIgnorableSslErrors({QSslError(QSslError::CertificateExpired)});
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::vector<std::shared_ptr<vexo::common::AsyncTask>> posts;
    for (int i = 0; i < 16; ++i) {
        auto function = invoker->postDataList(simulator->baseUrl() + "/api/CardRead", QList<SelvaranCardRead>{});
        posts.push_back(function);
        // runUnmanaged starts the post without waiting, so all 16 posts overlap with the swapper.
        function->runUnmanaged();
    }
    // All 16 requests must reach the simulator within 20 s, whatever configuration each one picked
    // up.
    EXPECT_TRUE(simulator->waitForRequests(16, 20000));
    stop = true;
    swapper.join();
    // Lets the pending work finish, so the count below also catches any extra request.
    bed.settle();
    EXPECT_EQ(simulator->requestCount(), 16);
}

TEST_F(InvokerTest, FunctionKeepsTheInvokerAliveUntilItRan)
{
    auto function = invoker->postDataList(simulator->baseUrl() + "/api/WorkerPid", QList<SelvaranCardRead>{});
    // The test drops its own reference before the function runs. The single request that still
    // arrives shows that the function keeps the invoker alive.
    invoker.reset();
    function->runUnmanaged();
    bed.settle();
    EXPECT_EQ(simulator->requestCount(), 1);
}
