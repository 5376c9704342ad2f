// The log capture while other threads log: captures come and go under a thread that logs
// all the time, and nested captures hand the lines back to the outer one.
#include "tests/host/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using vantor::testing::LogCapture;

namespace {

std::atomic<int> uncaptured{0};

// Stands for the logger in place before any capture (and keeps the loop off stderr).
void countingHandler(QtMsgType, QMessageLogContext const&, QString const&)
{
    ++uncaptured;
}

} // namespace

TEST(LogCaptureTest, CapturesComeAndGoWhileAnotherThreadLogs)
{
    const QtMessageHandler before = qInstallMessageHandler(&countingHandler);
    std::atomic<bool> stop{false};
    std::thread logger([&stop] {
        while (!stop)
            qWarning("tick");
    });

    bool sawEach = true;
    for (int i = 0; i < 500 && sawEach; ++i) {
        // On the heap, so that a late write into a destroyed capture touches freed memory.
        auto capture = std::make_unique<LogCapture>();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (capture->count(QStringLiteral("tick"), QtWarningMsg) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                sawEach = false;
                break;
            }
            std::this_thread::yield();
        }
        capture.reset();
    }
    const int uncapturedBefore = uncaptured;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (uncaptured == uncapturedBefore && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    stop = true;
    logger.join();
    qInstallMessageHandler(before);

    EXPECT_TRUE(sawEach);
    EXPECT_GT(uncaptured, uncapturedBefore); // the earlier handler is back
}

TEST(LogCaptureTest, NestedCaptureHandsBackToTheOuterOne)
{
    LogCapture outer;
    qWarning("before");
    {
        LogCapture inner;
        qInfo("inside");
        EXPECT_EQ(QStringList{QStringLiteral("info: inside")}, inner.lines());
    }
    qWarning("after");
    EXPECT_EQ((QStringList{QStringLiteral("warning: before"), QStringLiteral("warning: after")}),
              outer.lines());
}
