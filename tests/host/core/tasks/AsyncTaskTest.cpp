/*
 * Tests AsyncTaskService with its tasks and functions on a pool of two threads: which thread runs
 * bodies and handlers, nested synchronous runs that must not starve the pool, and unmanaged tasks
 * the service keeps alive. It also covers the rules for failure, results and endings, progress
 * reports, and waitForIdle called from a posted event or from another thread. Handlers are chained
 * on a task before it runs, and blocking bodies are held by futures the test releases. TearDown
 * waits up to 10,000 ms so that no task outlives the fixture's service.
 */
#include "host/core/tasks/AsyncTaskService.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThreadPool>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using vexo::common::AsyncFunction;
using vexo::common::AsyncTask;
using vexo::common::AsyncTaskService;

namespace {

class AsyncTaskTest : public ::testing::Test
{
protected:
    void TearDown() override { EXPECT_TRUE(service->waitForIdle(10000)); }
    // Each test gets a new service with two pool threads.
    std::shared_ptr<AsyncTaskService> service = AsyncTaskService::create(2);
};

// The thread of the QCoreApplication instance, so these tests need an application object to exist.
QThread* mainThread()
{
    return QCoreApplication::instance()->thread();
}

} // namespace

// Run from the main thread, the body runs on a pool thread and the finish handler registered with
// true on the main thread, and the end handler reports success; the state read inside the body is
// expected to be 3.
TEST_F(AsyncTaskTest, RunSyncOnMainThreadRunsBodyOnPoolAndGuiHandlersOnMain)
{
    QThread* bodyThread = nullptr;
    QThread* guiHandlerThread = nullptr;
    int stateInBody = -1;
    bool ended = false;
    auto task = service->createTask([&](std::shared_ptr<AsyncTask> t) {
        bodyThread = QThread::currentThread();
        stateInBody = t->getState();
    });
    task->onFinished([&](std::shared_ptr<AsyncTask>) { guiHandlerThread = QThread::currentThread(); }, true)
        ->onEnded([&](std::shared_ptr<AsyncTask>, bool finished) { ended = finished; }, false);
    auto returned = task->runSync(false);
    EXPECT_EQ(returned, task);
    EXPECT_NE(bodyThread, mainThread());
    EXPECT_EQ(guiHandlerThread, mainThread());
    EXPECT_EQ(stateInBody, 3);
    EXPECT_TRUE(ended);
    EXPECT_EQ(task->state(), AsyncTask::State::Finished);
}

TEST_F(AsyncTaskTest, NestedRunSyncOnPoolThreadsCannotExhaustThePool)
{
    // Two pool threads, three levels of nesting from each of four unmanaged tasks.
    std::atomic<int> innermost{0};
    // Four outer tasks each wait on an inner task that waits on a function, more waits than the
    // two pool threads can hold; all four innermost functions must still run, and each result
    // handler has set seen before runSync(true) returns.
    for (int i = 0; i < 4; ++i) {
        service->createTask([&](std::shared_ptr<AsyncTask>) {
            service->createTask([&](std::shared_ptr<AsyncTask>) {
                auto f = service->createFunction<int>([&](std::shared_ptr<AsyncFunction<int>> fn) {
                    ++innermost;
                    fn->setResult(7);
                });
                int seen = 0;
                f->onResultAvailable([&](int v) { seen = v; }, true)->runSync(true);
                EXPECT_EQ(seen, 7);
            })->runSync(false);
        })->runUnmanaged();
    }
    ASSERT_TRUE(service->waitForIdle(10000));
    EXPECT_EQ(innermost.load(), 4);
}

// The caller's only reference ends with the block; the weak pointer shows that the service keeps
// the running task alive and lets it go once it has finished.
TEST_F(AsyncTaskTest, RunUnmanagedOutlivesTheCallersReference)
{
    std::promise<void> release;
    auto gate = release.get_future().share();
    std::atomic<bool> finished{false};
    std::weak_ptr<AsyncTask> weak;
    {
        auto task = service->createTask([gate](std::shared_ptr<AsyncTask>) { gate.wait(); });
        task->onFinished([&](std::shared_ptr<AsyncTask>) { finished = true; });
        weak = task;
        task->runUnmanaged();
    }
    // The gate still holds the body, so the task is running here.
    EXPECT_FALSE(weak.expired());
    release.set_value();
    ASSERT_TRUE(service->waitForIdle(10000));
    EXPECT_TRUE(finished.load());
    EXPECT_TRUE(weak.expired());
}

TEST_F(AsyncTaskTest, BodyExceptionFailsTheTaskAndIsStored)
{
    std::vector<std::string> calls;
    auto task = service->createTask([](std::shared_ptr<AsyncTask>) { throw std::runtime_error("boom"); });
    task->onFinished([&](std::shared_ptr<AsyncTask>) { calls.push_back("finished"); })
        ->onFailed([&](std::shared_ptr<AsyncTask>) { calls.push_back("failed"); })
        ->onEnded([&](std::shared_ptr<AsyncTask>, bool ok) { calls.push_back(ok ? "ended ok" : "ended failed"); });
    task->runSync(false);
    // A throwing body calls the fail handler and then the end handler with false, never the finish
    // handler, and keeps the exception for rethrowing.
    EXPECT_EQ(calls, (std::vector<std::string>{"failed", "ended failed"}));
    ASSERT_TRUE(task->getStoredException());
    try {
        std::rethrow_exception(task->getStoredException());
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "boom");
    }
    // A function created with true as its second template argument that returns false fails
    // without storing any exception.
    auto unsuccessful = service->createFunction<bool, true>(
        std::function<bool(std::shared_ptr<AsyncFunction<bool>>)>([](auto) { return false; }));
    unsuccessful->runSync(false);
    EXPECT_EQ(unsuccessful->state(), AsyncTask::State::Failed);
    EXPECT_FALSE(unsuccessful->getStoredException());
}

TEST_F(AsyncTaskTest, FunctionResultRules)
{
    // Set twice: the second value wins; a rerun clears the earlier result.
    int runs = 0;
    // Only the first run sets results; the second run sets none, so it clears hasResult and the
    // result handler is not called again.
    auto f = service->createFunction<QString>([&](std::shared_ptr<AsyncFunction<QString>> fn) {
        if (++runs == 1) {
            fn->setResult("first");
            fn->setResult("second");
        }
    });
    QStringList seen;
    f->onResultAvailable([&](QString v) { seen << v; }, false);
    f->runSync(false);
    f->runSync(false); // no result this time: the handler fails, it is not called
    EXPECT_EQ(seen, QStringList{"second"});
    EXPECT_FALSE(f->hasResult);

    // setResult outside a run.
    EXPECT_THROW(
        {
            try {
                // Called after the runs have ended, setResult throws with the message checked
                // below.
                f->setResult("late");
            } catch (std::runtime_error const& e) {
                EXPECT_STREQ(e.what(), "Result can only be set while task is running.");
                throw;
            }
        },
        std::runtime_error);

    auto plain = service->createTask([](std::shared_ptr<AsyncTask>) {});
    try {
        // A task made with createTask cannot be turned into a function, and the conversion throws.
        plain->asFunction<bool>();
        FAIL();
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Cannot convert AsyncTask to desired AsyncFunction.");
    }
}

TEST_F(AsyncTaskTest, CancelEndsARunningTaskWithoutFinishHandlers)
{
    std::promise<void> started, release;
    auto releaseGate = release.get_future().share();
    std::atomic<bool> finishCalled{false};
    std::atomic<int> canceled{0};
    std::atomic<int> endedFalse{0};
    // The body reports that it started and then blocks, so the cancel below comes while it runs.
    auto f = service->createFunction<int>([&, releaseGate](std::shared_ptr<AsyncFunction<int>> fn) {
        started.set_value();
        releaseGate.wait();
        fn->setResult(1); // dropped silently: the task was cancelled
    });
    f->onFinished([&](std::shared_ptr<AsyncTask>) { finishCalled = true; })
        ->onCanceled([&](std::shared_ptr<AsyncTask>) { ++canceled; })
        ->onEnded([&](std::shared_ptr<AsyncTask>, bool ok) { endedFalse += ok ? 0 : 1; });
    std::thread runner([&] {
        // A non-main thread runs it inline.
        f->runSync(false);
    });
    started.get_future().wait();
    f->cancel();
    // The state already reads 1 when cancel returns, before the body ends.
    EXPECT_EQ(f->getState(), 1);
    release.set_value();
    runner.join();
    // The cancel handler and an unsuccessful end run once each; the finish handler never runs, and
    // the late setResult leaves no result.
    EXPECT_EQ(canceled.load(), 1);
    EXPECT_EQ(endedFalse.load(), 1);
    EXPECT_FALSE(finishCalled.load());
    EXPECT_FALSE(f->hasResult);
}

TEST_F(AsyncTaskTest, AStartHandlerThatEndsTheTaskKeepsItsFunctionFromRunning)
{
    struct Case {
        char const* name;
        void (AsyncTask::*end)();
        AsyncTask::State state;
    };
    // A start handler ends the task at once, by each of the three endings and from the main thread
    // as from another: the body never runs, the task takes the matching state, exactly one ending
    // handler fires and onEnded never reports success.
    for (auto const& c : {Case{"cancel", &AsyncTask::cancel, AsyncTask::State::Canceled},
                          Case{"terminate", &AsyncTask::terminate, AsyncTask::State::Terminated},
                          Case{"timeout", &AsyncTask::timeout, AsyncTask::State::TimedOut}}) {
        for (bool fromMainThread : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (fromMainThread ? " from the main thread" : " from another thread"));
            std::atomic<bool> functionRan{false};
            std::atomic<int> endings{0};
            std::atomic<int> finishedOk{0};
            auto task = service->createTask([&](std::shared_ptr<AsyncTask>) { functionRan = true; });
            // Calls the chosen ending through the member pointer on the task handed to the start
            // handler.
            task->onStarted([&c](std::shared_ptr<AsyncTask> self) { (self.get()->*c.end)(); }, false, nullptr)
                ->onCanceled([&](std::shared_ptr<AsyncTask>) { ++endings; })
                ->onTerminated([&](std::shared_ptr<AsyncTask>) { ++endings; })
                ->onTimeout([&](std::shared_ptr<AsyncTask>) { ++endings; })
                ->onEnded([&](std::shared_ptr<AsyncTask>, bool ok) { finishedOk += ok ? 1 : 0; });
            if (fromMainThread)
                task->runSync(false);
            else
                std::thread([task] { task->runSync(false); }).join();
            ASSERT_TRUE(service->waitForIdle(10000));
            EXPECT_FALSE(functionRan.load());
            EXPECT_EQ(task->state(), c.state);
            EXPECT_EQ(endings.load(), 1);
            EXPECT_EQ(finishedOk.load(), 0);
        }
    }
}

TEST_F(AsyncTaskTest, ProgressAndMaintainedObjects)
{
    QList<int> progress;
    std::weak_ptr<QObject> kept;
    auto task = service->createTask([&](std::shared_ptr<AsyncTask> t) {
        auto object = std::make_shared<QObject>();
        kept = object;
        t->addMaintainedObject(object, false);
        t->reportProgress(10);
        t->reportProgress(90);
    });
    // Progress values reach the handler in order; once the task is done no owner of the body's
    // object is left, so the weak pointer has expired.
    task->onProgress([&](std::shared_ptr<AsyncTask>, int value) { progress << value; }, true);
    task->runSync(false);
    // Pending events are processed before the checks so that any progress report posted to the
    // main thread has arrived.
    QCoreApplication::processEvents();
    EXPECT_EQ(progress, (QList<int>{10, 90}));
    EXPECT_TRUE(kept.expired());
}

TEST_F(AsyncTaskTest, WaitForIdleInAPostedEventSeesTheEndOfATaskQueuedBehindIt)
{
    // A command that waits comes in right after the command that started a task: the
    // task's end (its end handlers, handed to the main thread as a posted event) is
    // queued behind the event that waits.
    std::promise<void> release;
    // The shared future copied into the task lets its body wait while the test keeps the promise.
    std::shared_future<void> released = release.get_future().share();
    bool idle = false;
    bool waited = false;
    QEventLoop loop;
    // The outer event starts the task and posts the waiting event, then releases the task and
    // waits for the pool, so the body has returned and its end is posted behind the waiting event;
    // waitForIdle inside that event must still return true within 20,000 ms.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            service->createTask([released](std::shared_ptr<AsyncTask>) { released.wait(); })->runUnmanaged();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [&] {
                    idle = service->waitForIdle(20000);
                    waited = true;
                    loop.quit();
                },
                Qt::QueuedConnection);
            release.set_value();
            // The task's body has returned and its end is posted, behind the wait.
            service->threadPool()->waitForDone();
        },
        Qt::QueuedConnection);
    // Runs the posted events until the waiting event quits the loop.
    loop.exec();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(idle);
}

TEST_F(AsyncTaskTest, WaitersInAnyThreadSeeTheEndOfTheLastTaskAndPoolWorkOrTheirDeadline)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // A task and a scheduled job both block on one future, so the 50 ms waits end false on both
    // threads; after the release the unlimited waits (-1) return true in both and no task is left
    // active.
    service->createTask([released](std::shared_ptr<AsyncTask>) { released.wait(); })->runUnmanaged();
    service->schedule([released] { released.wait(); }, 0);
    // While they run, a limited wait ends at its deadline, in the main thread and in another.
    EXPECT_FALSE(service->waitForIdle(50));
    EXPECT_FALSE(std::async(std::launch::async, [this] { return service->waitForIdle(50); }).get());
    // Waits without a limit see their end (the task's end handlers run on the main thread).
    auto other = std::async(std::launch::async, [this] { return service->waitForIdle(-1); });
    release.set_value();
    EXPECT_TRUE(service->waitForIdle(-1));
    EXPECT_TRUE(other.get());
    EXPECT_EQ(service->activeTaskCount(), 0);
}
