/*
 * Checks the service's HFE health check, whose task hands its bool result to a callback. The check
 * helper runs that task synchronously and records whether a result arrived and what it was. The
 * main test starts two simulators and records an address that refuses connections. It then
 * switches the second simulator's mode for each case and compares the result, the log lines and
 * the requests received. The other tests cover an unknown HFE id and a task that is created but
 * never run.
 */
#include "backend/SelvaranAPIService.h"
#include "host/core/services/ILifecycleService.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "tests/host/support/LogCapture.h"
#include "tests/backend/support/SyncTestBed.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace db = vantor::db;
namespace backend = vantor::backend;
using vantor::hfesim::HfeSimulator;
using vantor::testing::LogCapture;
using vantor::testing::SyncTestBed;

namespace {

// delivered tells a missing callback apart from a callback that reported false.
struct Answer {
    bool delivered = false;
    bool result = false;
};

Answer check(backend::SelvaranAPIService& service, int hfeId)
{
    Answer answer;
    // The callback captures answer by reference, so check relies on runSync delivering the result
    // before it returns.
    auto function = service.doHfeHealthCheck(hfeId);
    function
        ->onResultAvailable(
            [&](bool ok) {
                answer.delivered = true;
                answer.result = ok;
            },
            true)
        ->runSync(false);
    return answer;
}

} // namespace

TEST(HealthCheckTest, TrueFalseAndUnreachable)
{
    SyncTestBed bed;
    auto first = bed.startSimulator();
    auto second = bed.startSimulator();
    bed.configureClientCertificate();
    // Listening on an OS-chosen localhost port and closing it again leaves a URL where connections
    // are refused; that is the "unreachable" case.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    auto gone = bed.addHfe(QStringLiteral("https://127.0.0.1:%1").arg(probe.serverPort()));
    probe.close();
    auto hfe1 = bed.addHfe(first->baseUrl());
    auto hfe2 = bed.addHfe(second->baseUrl());
    // The 1000 passed here is the timeout the "hangs" case expects in its cause, "timed out after
    // 1000 ms".
    auto service = bed.makeService(1000);
    bed.env->lifecycleService->initializeServices();
    bed.settle();

    struct Case {
        const char* name;
        std::shared_ptr<db::Selvaran_HFE> hfe;
        HfeSimulator::Mode mode;
        bool expected;
        QString cause; // of the warning of a failed check
    };
    // Only the second simulator changes mode, so "unreachable" goes to the closed port and its
    // mode has no effect.
    const QList<Case> cases{
        {"answers", hfe2, HfeSimulator::Mode::Ok, true, {}},
        {"answers 500", hfe2, HfeSimulator::Mode::Error, false, "HTTP status 500"},
        {"hangs", hfe2, HfeSimulator::Mode::Hang, false, "timed out after 1000 ms"},
        {"unreachable", gone, HfeSimulator::Mode::Ok, false, "connection refused"},
    };
    for (auto const& c : cases) {
        second->setMode(c.mode);
        LogCapture log;
        const Answer answer = check(*service, c.hfe->getId());
        EXPECT_TRUE(answer.delivered) << c.name;
        EXPECT_EQ(answer.result, c.expected) << c.name;
        // The invoker's debug line as it always was, and one warning with the HFE and the cause.
        EXPECT_EQ(log.count(c.expected ? "debug: [SELVARAN] HealthCheck succeeded" : "debug: [SELVARAN] HealthCheck failed"), 1)
            << c.name << "\n" << log.lines().join('\n').toStdString();
        // The expected warning names the HFE's id and base URL, then the case's cause, such as
        // "HTTP status 500".
        const QString warning = QStringLiteral("warning: [SELVARAN] HFE %1 (%2): health check failed: %3")
                                    .arg(c.hfe->getId())
                                    .arg(c.hfe->getBaseURL(), c.cause);
        EXPECT_EQ(log.count(warning), c.expected ? 0 : 1) << c.name << "\n" << log.lines().join('\n').toStdString();
        // The wider substring count also catches a second failure line worded differently from the
        // exact warning.
        EXPECT_EQ(log.count("health check failed"), c.expected ? 0 : 1) << c.name;
    }
    // The second simulator is set back to Ok after the Hang case so that it answers the final
    // check.
    second->setMode(HfeSimulator::Mode::Ok);
    EXPECT_TRUE(check(*service, hfe2->getId()).result);

    // The second HFE was asked at its own URL, with the same id every time.
    EXPECT_EQ(first->requestCount(), 0);
    auto requests = second->requests();
    // At least the Ok, Error and Hang cases reached the second simulator; "unreachable" never did.
    ASSERT_GE(requests.size(), 3);
    EXPECT_EQ(requests[0].path, "/api/SelfCheck");
    EXPECT_EQ(requests[0].clientCertificateSubject, "Selvaran Test Client");
    EXPECT_TRUE(requests[0].body.startsWith("{\n        \"selfCheckId\": \"")) << requests[0].body.toStdString();
    // The first and last bodies match, so the selfCheckId sent did not change between checks.
    EXPECT_EQ(requests.last().body, requests[0].body);
    // The first HFE is checked only after its request count was asserted to be 0.
    EXPECT_TRUE(check(*service, hfe1->getId()).result);
}

TEST(HealthCheckTest, AnUnknownHfeIsFalseWithAWarning)
{
    SyncTestBed bed;
    auto service = bed.makeService(1000);
    LogCapture log;
    // The bed stores no HFE here, so id 4242 matches nothing.
    const Answer answer = check(*service, 4242);
    EXPECT_TRUE(answer.delivered);
    EXPECT_FALSE(answer.result);
    EXPECT_EQ(log.count("warning: [SELVARAN] HealthCheck: no HFE with id 4242"), 1);
}

TEST(HealthCheckTest, TheTaskDoesNothingUntilRun)
{
    SyncTestBed bed;
    // With false the simulator starts without needing a client certificate, so the later check
    // succeeds without TLS set-up.
    auto simulator = bed.startSimulator(false);
    auto hfe = bed.addHfe(simulator->baseUrl());
    auto service = bed.makeService(1000);
    auto function = service->doHfeHealthCheck(hfe->getId());
    auto sync = service->synchronizeDataWithHfes();
    // Settling the bed after creating both tasks shows that creating them sends nothing.
    bed.settle();
    EXPECT_EQ(simulator->requestCount(), 0);
    EXPECT_TRUE(check(*service, hfe->getId()).result); // the simulator takes no client certificate here
}
