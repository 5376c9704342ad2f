// The typed task layer as the plug-in builds it in: plain tasks and function tasks of
// the result types the service, the invoker and their callers use.
#include "backend/SelvaranInvokerService.h"
#include "common/UserDataResponse.h"
#include "host/testing/hfesim/HfeSimulator.h"
#include "host/core/services/DataSet.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "tests/host/support/LogCapture.h"
#include "tests/backend/support/SyncTestBed.h"

#include <QCoreApplication>
#include <QPair>
#include <QSet>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using vantor::backend::SelvaranCardRead;
using vantor::backend::SelvaranInvokerService;
using vantor::common::DataSet;
using vantor::common::UserDataResponse;
using vantor::hfesim::HfeSimulator;
using vantor::testing::LogCapture;
using vantor::testing::SyncTestBed;
using vexo::common::AsyncFunction;
using vexo::common::AsyncTask;
using vexo::common::AsyncTaskService;
using State = AsyncTask::State;

namespace {

// Typed function tasks are handled through shared pointers; IdsAndFlag is one more result type
// exercised by the creation test.
template <typename T>
using Fn = std::shared_ptr<AsyncFunction<T>>;
using IdsAndFlag = QPair<QSet<int>, bool>;

// createFunction with a body that returns nothing.
template <typename T>
Fn<T> makeFunction(AsyncTaskService& service, std::function<void(Fn<T>)> body)
{
    // With a body returning nothing, the task fails only if the body throws; whether a result was
    // set decides only whether the result handler runs.
    return service.createFunction<T>(std::move(body));
}
// createFunction with a body that reports its own success.
template <typename T>
Fn<T> makeSuccessFunction(AsyncTaskService& service, std::function<bool(Fn<T>)> body)
{
    // The true template argument selects a body whose bool return decides the outcome: false fails
    // the task even after a result was set.
    return service.createFunction<T, true>(std::move(body));
}

template <typename F>
std::string errorOf(F&& f)
{
    // Returns the message of the std::exception f throws, or an empty string when it throws none;
    // exceptions of other types pass through.
    try {
        f();
    } catch (std::exception const& e) {
        return e.what();
    }
    return std::string();
}

QThread* mainThread()
{
    // Needs a QCoreApplication to exist; the handler-thread checks compare against this thread.
    return QCoreApplication::instance()->thread();
}

// Exact messages the task layer throws or logs, compared literally.
const char* const noResult = "Task finished without providing a result.";
const char* const notRunning = "Result can only be set while task is running.";
const char* const wrongType = "Cannot convert AsyncTask to desired AsyncFunction.";

class TypedTaskHelpersTest : public ::testing::Test
{
protected:
    // Each test must leave the service idle within ten seconds.
    void TearDown() override { EXPECT_TRUE(service->waitForIdle(10000)); }
    // Made through create so that a shared pointer owns it; a service owned any other way cannot
    // create tasks, as the first test shows.
    std::shared_ptr<AsyncTaskService> service = AsyncTaskService::create(4);
};

} // namespace

TEST_F(TypedTaskHelpersTest, EveryFormMakesARegisteredTaskThatDoesNothingUntilStarted)
{
    std::atomic<int> ran{0};
    auto& s = *service;
    struct Case {
        const char* name;
        std::function<std::shared_ptr<AsyncTask>()> make;
    };
    const std::vector<Case> cases{
        {"plain task", [&] { return s.createTask([&](std::shared_ptr<AsyncTask>) { ++ran; }); }},
        {"bool", [&] { return makeFunction<bool>(s, [&](Fn<bool>) { ++ran; }); }},
        {"bool with success", [&] { return makeSuccessFunction<bool>(s, [&](Fn<bool>) { return bool(++ran); }); }},
        {"configuration", [&] { return makeFunction<UserDataResponse>(s, [&](Fn<UserDataResponse>) { ++ran; }); }},
        {"configuration with success",
         [&] { return makeSuccessFunction<UserDataResponse>(s, [&](Fn<UserDataResponse>) { return bool(++ran); }); }},
        {"data set", [&] { return makeFunction<std::shared_ptr<DataSet>>(s, [&](Fn<std::shared_ptr<DataSet>>) { ++ran; }); }},
        {"ids and flag", [&] { return makeFunction<IdsAndFlag>(s, [&](Fn<IdsAndFlag>) { ++ran; }); }},
    };
    // Keeps every made task owned for the rest of the test.
    std::vector<std::shared_ptr<AsyncTask>> kept;
    for (auto const& c : cases) {
        // Each form adds exactly one to the created count and leaves its task in Created; no body
        // runs, so ran stays 0.
        const quint64 before = service->createdTaskCount();
        kept.push_back(c.make());
        EXPECT_EQ(service->createdTaskCount(), before + 1) << c.name;
        EXPECT_EQ(kept.back()->getState(), int(State::Created)) << c.name;
    }
    // Nothing was started, so the service is idle at once with no active tasks.
    ASSERT_TRUE(service->waitForIdle(1000));
    EXPECT_EQ(service->activeTaskCount(), 0);
    EXPECT_EQ(ran.load(), 0);

    // A task service that no shared pointer owns cannot hand itself to its tasks.
    AsyncTaskService loose(1);
    // Plain and typed forms alike throw bad_weak_ptr here.
    EXPECT_THROW(loose.createTask([](std::shared_ptr<AsyncTask>) {}), std::bad_weak_ptr);
    EXPECT_THROW(makeFunction<bool>(loose, [](Fn<bool>) {}), std::bad_weak_ptr);
    EXPECT_THROW(makeFunction<UserDataResponse>(loose, [](Fn<UserDataResponse>) {}), std::bad_weak_ptr);
}

TEST_F(TypedTaskHelpersTest, TheBodyDecidesSuccessAndOnlyAFinishedTaskWithAResultReachesTheHandler)
{
    auto& s = *service;
    struct Case {
        const char* name;
        std::function<Fn<bool>()> make;
        State state;
        bool handlerCalled;
        bool stored; // exception kept by the task
    };
    // Only a Finished task with a result calls the handler; a false return or a throw after
    // setResult ends in Failed, and only the throw leaves a stored exception.
    const std::vector<Case> cases{
        {"sets its result", [&] { return makeFunction<bool>(s, [](Fn<bool> f) { f->setResult(true); }); },
         State::Finished, true, false},
        {"reports success",
         [&] { return makeSuccessFunction<bool>(s, [](Fn<bool> f) { f->setResult(true); return true; }); },
         State::Finished, true, false},
        {"reports failure after a result",
         [&] { return makeSuccessFunction<bool>(s, [](Fn<bool> f) { f->setResult(true); return false; }); },
         State::Failed, false, false},
        {"throws after a result",
         [&] {
             return makeFunction<bool>(s, [](Fn<bool> f) {
                 f->setResult(true);
                 throw std::runtime_error("boom");
             });
         },
         State::Failed, false, true},
        {"sets no result", [&] { return makeFunction<bool>(s, [](Fn<bool>) {}); }, State::Finished, false, false},
    };
    for (auto const& c : cases) {
        // A new capture per case keeps one case's log lines out of the next case's counts.
        LogCapture log;
        bool called = false;
        auto function = c.make();
        // onResultAvailable returns the task itself, so runSync can be chained onto it.
        function->onResultAvailable([&](bool) { called = true; }, true)->runSync(false);
        EXPECT_EQ(function->state(), c.state) << c.name;
        EXPECT_EQ(called, c.handlerCalled) << c.name;
        EXPECT_EQ(bool(function->getStoredException()), c.stored) << c.name;
        // A finished function without a result makes its result handler fail, loudly.
        const bool silentEnd = c.state == State::Finished && !c.handlerCalled;
        EXPECT_EQ(log.count(noResult), silentEnd ? 1 : 0) << c.name;
    }

    // A plain task whose body returns reports success; one whose body throws, failure.
    for (bool throws : {false, true}) {
        // Starts at the opposite of the expected value, so the check fails if onEnded never calls
        // back.
        bool success = throws;
        auto task = service->createTask([throws](std::shared_ptr<AsyncTask>) {
            if (throws)
                throw std::runtime_error("boom");
        });
        task->onEnded([&](std::shared_ptr<AsyncTask>, bool ok) { success = ok; }, true)->runSync(false);
        EXPECT_EQ(success, !throws);
        EXPECT_EQ(task->state(), throws ? State::Failed : State::Finished);
    }
}

TEST_F(TypedTaskHelpersTest, TheResultHandlerGetsACopySharingTheChangeSetOnTheCallersThread)
{
    // guiFlag is passed as the handler's second argument; how says which thread starts the run and
    // in which way.
    struct Case {
        const char* name;
        bool guiFlag;
        enum { SyncFromMain, UnmanagedFromMain, SyncFromWorker } how;
    };
    const std::vector<Case> cases{
        {"GUI flag, waited for on the main thread", true, Case::SyncFromMain},
        {"GUI flag, started unmanaged on the main thread", true, Case::UnmanagedFromMain},
        {"GUI flag, waited for on another thread", true, Case::SyncFromWorker},
        {"no GUI flag, waited for on another thread", false, Case::SyncFromWorker},
    };
    // In every case the handler runs on the thread that started the run: the main thread for
    // runSync or runUnmanaged there, the worker thread for runSync there, even with the GUI flag
    // set.
    for (auto const& c : cases) {
        auto set = std::make_shared<DataSet>();
        auto function = makeFunction<UserDataResponse>(*service, [set](Fn<UserDataResponse> f) {
            UserDataResponse response;
            response.dataSet = set;
            response.userData.insert(QStringLiteral("ignoreSsl"), true);
            f->setResult(response);
        });
        // Atomic because in the worker cases it is written on a thread other than the one reading
        // it.
        std::atomic<QThread*> handlerThread{nullptr};
        UserDataResponse seen;
        auto chained = function->onResultAvailable(
            [&](UserDataResponse response) {
                seen = response;
                handlerThread = QThread::currentThread();
            },
            c.guiFlag);
        EXPECT_EQ(chained, function) << c.name; // the same task, typed, for chaining

        QThread* expected = mainThread();
        switch (c.how) {
        case Case::SyncFromMain:
            function->runSync(false);
            break;
        case Case::UnmanagedFromMain:
            // runUnmanaged returns before the task ends, so waitForIdle comes before the checks;
            // expected stays the main thread.
            function->runUnmanaged();
            ASSERT_TRUE(service->waitForIdle(10000)) << c.name;
            break;
        case Case::SyncFromWorker: {
            std::thread worker([&] {
                // Set on the worker before the run, so expected names the worker's thread.
                expected = QThread::currentThread();
                function->runSync(false);
            });
            worker.join();
            break;
        }
        }
        // What the handler stored is there once the run returned.
        EXPECT_EQ(handlerThread.load(), expected) << c.name;
        // The handler's copy and the function's own result hold the very DataSet pointer the body
        // set, so the copy shares the change set rather than cloning it.
        EXPECT_EQ(seen.dataSet, set) << c.name;
        EXPECT_EQ(seen.userData.value(QStringLiteral("ignoreSsl")), QVariant(true)) << c.name;
        EXPECT_EQ(function->result.dataSet, set) << c.name;
    }
}

TEST_F(TypedTaskHelpersTest, AResultIsTakenOnlyWhileTheTaskRuns)
{
    {
        // Running: the last value wins, and each store says so with the task's address.
        LogCapture log;
        // Both calls store and log; the handler sees only the second value, true.
        auto function = makeFunction<bool>(*service, [](Fn<bool> f) {
            f->setResult(false);
            f->setResult(true);
        });
        bool seen = false;
        function->onResultAvailable([&](bool value) { seen = value; }, true)->runSync(false);
        EXPECT_TRUE(seen);
        const QString line =
            QStringLiteral("debug: Task's ( %1 ) result set.").arg(reinterpret_cast<quintptr>(function.get()));
        EXPECT_EQ(log.lines().count(line), 2) << log.lines().join('\n').toStdString();
    }

    // Ended by the runtime while the body still runs: a late result is dropped silently.
    struct Ended {
        const char* name;
        std::function<void(AsyncTask&)> end;
        State state;
    };
    const std::vector<Ended> ended{
        {"cancelled", [](AsyncTask& t) { t.cancel(); }, State::Canceled},
        {"terminated", [](AsyncTask& t) { t.terminate(); }, State::Terminated},
        {"timed out", [](AsyncTask& t) { t.timeout(); }, State::TimedOut},
    };
    for (auto const& c : ended) {
        LogCapture log;
        // Starts as "not called", so an empty string proves the body reached setResult and it did
        // not throw.
        std::string error = "not called";
        auto function = makeFunction<bool>(*service, [&](Fn<bool> f) {
            // The body ends its own task first and then tries to store a result, which is dropped
            // without throwing or logging.
            c.end(*f);
            error = errorOf([&] { f->setResult(true); });
        });
        bool called = false;
        function->onResultAvailable([&](bool) { called = true; }, true)->runSync(false);
        ASSERT_TRUE(service->waitForIdle(10000)); // the body has returned
        EXPECT_EQ(function->state(), c.state) << c.name;
        EXPECT_EQ(error, "") << c.name;
        // Neither the flag nor the value is set, and the handler does not run.
        EXPECT_FALSE(function->hasResult) << c.name;
        EXPECT_FALSE(function->result) << c.name;
        EXPECT_FALSE(called) << c.name;
        EXPECT_EQ(log.count("result set."), 0) << c.name;
    }

    // Before the start and after the end it is an error.
    auto unstarted = makeFunction<bool>(*service, [](Fn<bool>) {});
    // Before any run, setResult throws the notRunning message and stores nothing.
    EXPECT_EQ(errorOf([&] { unstarted->setResult(true); }), notRunning);
    EXPECT_FALSE(unstarted->hasResult);
    auto finished = makeFunction<bool>(*service, [](Fn<bool> f) { f->setResult(false); });
    finished->runSync(false);
    EXPECT_EQ(errorOf([&] { finished->setResult(true); }), notRunning);
    // The finished task keeps false from its run; the late true is refused.
    EXPECT_FALSE(finished->result);
    auto failed = makeSuccessFunction<bool>(*service, [](Fn<bool>) { return false; });
    failed->runSync(false);
    ASSERT_EQ(failed->state(), State::Failed);
    // A Failed task refuses results the same way.
    EXPECT_EQ(errorOf([&] { failed->setResult(true); }), notRunning);
    EXPECT_FALSE(failed->hasResult);
}

TEST_F(TypedTaskHelpersTest, ARunStartsWithoutTheResultOfTheRunBefore)
{
    int runs = 0;
    QList<bool> markAtStart;
    auto function = makeFunction<UserDataResponse>(*service, [&](Fn<UserDataResponse> f) {
        // Records resultAvailable as each run begins; all false shows that each run clears the
        // previous run's result.
        markAtStart << f->resultAvailable();
        // runs is increased before the comparison, so the runs are numbered 1, 2 and 3 and only
        // run 2 sets no result.
        if (++runs == 2)
            return; // the second run delivers nothing
        UserDataResponse response;
        response.userData.insert(QStringLiteral("run"), runs);
        f->setResult(response);
    });
    QList<int> seen;
    function->onResultAvailable([&](UserDataResponse response) { seen << response.userData.value("run").toInt(); },
                                true);
    LogCapture log;
    for (int i = 0; i < 3; ++i)
        function->runSync(false);
    EXPECT_EQ(markAtStart, (QList<bool>{false, false, false}));
    EXPECT_EQ(seen, (QList<int>{1, 3})); // never the first run's value for the second
    // Only the second run, which set nothing, logs noResult.
    EXPECT_EQ(log.count(noResult), 1);
}

TEST_F(TypedTaskHelpersTest, ATypedViewExistsOnlyForTheTaskItsOwnType)
{
    auto plain = service->createTask([](std::shared_ptr<AsyncTask>) {});
    auto flag = makeFunction<bool>(*service, [](Fn<bool>) {});
    auto configuration = makeFunction<UserDataResponse>(*service, [](Fn<UserDataResponse>) {});
    auto dataSet = makeFunction<std::shared_ptr<DataSet>>(*service, [](Fn<std::shared_ptr<DataSet>>) {});
    std::shared_ptr<AsyncTask> asTask = dataSet;

    // asFunction succeeds only for the exact result type the task was created with, also when
    // reached through an AsyncTask pointer.
    EXPECT_EQ(std::static_pointer_cast<AsyncTask>(flag)->asFunction<bool>(), flag);
    EXPECT_EQ(asTask->asFunction<std::shared_ptr<DataSet>>(), dataSet);
    // A plain task, or any other result type, throws the wrongType message.
    EXPECT_EQ(errorOf([&] { plain->asFunction<bool>(); }), wrongType);
    EXPECT_EQ(errorOf([&] { flag->asFunction<UserDataResponse>(); }), wrongType);
    EXPECT_EQ(errorOf([&] { configuration->asFunction<std::shared_ptr<DataSet>>(); }), wrongType);
    EXPECT_EQ(errorOf([&] { dataSet->asFunction<bool>(); }), wrongType);

    // A task that no shared pointer owns has no typed view.
    AsyncFunction<bool> loose(service, [](std::shared_ptr<AsyncTask>) { return true; });
    // A function task on the stack, like the loose service above, throws bad_weak_ptr.
    EXPECT_THROW(loose.asFunction<bool>(), std::bad_weak_ptr);
}

// The invoker's request task and the function task made from it, against an HFE.
TEST(TypedRequestTasks, ARequestTaskFailsWithTheTransportButItsFunctionFinishesWithTheSuccessFlag)
{
    SyncTestBed bed;
    // false: this simulator requires no client certificate, so the invoker needs none configured.
    auto simulator = bed.startSimulator(false);
    // The invoker makes its tasks on the bed's task service and is handed the main thread as well.
    auto invoker = std::make_shared<SelvaranInvokerService>(bed.env->taskService, mainThread());
    invoker->setRequestTimeout(1500);
    // Listening on loopback without a port picks a free one; closing it leaves a URL where nothing
    // listens, for the "down" case.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString down = QStringLiteral("https://127.0.0.1:%1/api/CardRead").arg(probe.serverPort());
    probe.close();

    struct Case {
        const char* name;
        HfeSimulator::Mode mode;
        QString url;
        bool ok;
    };
    const std::vector<Case> cases{
        {"accepted", HfeSimulator::Mode::Ok, simulator->baseUrl() + "/api/CardRead", true},
        {"error status", HfeSimulator::Mode::Error, simulator->baseUrl() + "/api/CardRead", false},
        {"down", HfeSimulator::Mode::Ok, down, false},
    };
    for (auto const& c : cases) {
        // The one simulator is switched to each case's mode before both requests.
        simulator->setMode(c.mode);
        auto request = invoker->doPost<QList<SelvaranCardRead>>(c.url, QList<SelvaranCardRead>{SelvaranCardRead()},
                                                                 vexo::common::WebServiceBase::Headers(), false, false,
                                                                 1500);
        // doPost only creates the request task; it runs at runSync.
        EXPECT_EQ(request->getState(), int(State::Created)) << c.name;
        bool endedOk = !c.ok;
        // endedOk starts opposite to the expected value, so a missing onEnded call fails the
        // check.
        request->onEnded([&](std::shared_ptr<AsyncTask>, bool success) { endedOk = success; }, true)->runSync(true);
        EXPECT_EQ(endedOk, c.ok) << c.name;
        // A transport failure or an error status fails the request task and leaves its exception
        // stored.
        EXPECT_EQ(request->state(), c.ok ? State::Finished : State::Failed) << c.name;
        EXPECT_EQ(bool(request->getStoredException()), !c.ok) << c.name;

        LogCapture log;
        // postDataList wraps the same post in a bool function task that Finishes in every case and
        // delivers whether the post succeeded.
        auto function = invoker->postDataList(c.url, QList<SelvaranCardRead>{SelvaranCardRead()});
        bool delivered = false;
        bool result = !c.ok;
        function
            ->onResultAvailable(
                [&](bool value) {
                    delivered = true;
                    result = value;
                },
                true)
            ->runSync(false);
        EXPECT_EQ(function->state(), State::Finished) << c.name;
        EXPECT_TRUE(delivered) << c.name;
        EXPECT_EQ(result, c.ok) << c.name;
        // Each call logs the URL it sends to once, then exactly one success or failure line.
        EXPECT_EQ(log.count(QStringLiteral("debug: [SELVARAN] SendData \"%1\"").arg(c.url)), 1) << c.name;
        EXPECT_EQ(log.count(c.ok ? "debug: [SELVARAN] SendData succeeded" : "debug: [SELVARAN] SendData failed"), 1)
            << c.name;
    }
    // Waits until the host's tasks are idle before the locals are destroyed.
    bed.settle();
}
