// The in-process proxy on the real task runtime, in front of a scripted core service:
// authorisation, forwarding of progress, cancellation, time-out and termination, and
// how the core task's end (result, failure, cancellation) reaches the caller.
#include "local/LocalSelvaranAPIService.h"

#include "common/SelvaranAPIServiceAuthorizator.h"
#include "host/core/api/APIException.h"
#include "host/core/api/AccessDeniedException.h"
#include "host/core/api/AdminPrivilegeStore.h"
#include "host/core/api/AuthorizatorRegistrar.h"
#include "host/client/ui/IUsersAndDepartmentsPage.h"
#include "host/core/api/Privilege.h"
#include "host/core/entity/Entities.h"
#include "host/core/services/EntityCacheService.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "tests/host/support/LogCapture.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

using namespace vantor;
using vantor::testing::LogCapture;
using vexo::common::AsyncFunction;
using vexo::common::AsyncTask;

namespace {

// Blocks a core task until the test or its end releases it.
struct Latch {
    std::mutex mutex;
    std::condition_variable changed;
    // Set on entry to a wait, so waitStarted tells the test that the core body has begun.
    bool started = false;
    // Set only by release() and never reset, so any later wait on the same latch returns at once.
    bool released = false;
    // Waits until released or until the task is no longer running.
    void enterAndWait(std::shared_ptr<AsyncTask> const& task)
    {
        // The predicate is checked again on every notification. Ending the task and then calling
        // poke() therefore wakes the body without release().
        enterAndWaitUntil([&] { return task->state() != AsyncTask::State::Running; });
    }
    // Waits until released.
    void enterAndWait()
    {
        // Only release() or the ten-second bound ends this wait.
        enterAndWaitUntil([] { return false; });
    }
    void waitStarted()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Returns after ten seconds even if nothing started. A body that never runs then shows up
        // as a failed assertion later rather than a hang.
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return started; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    // Wakes the waiters without releasing them, so they test their done predicate again after the
    // test changed the task's state.
    void poke()
    {
        std::lock_guard<std::mutex> lock(mutex);
        changed.notify_all();
    }

private:
    template <typename Done>
    void enterAndWaitUntil(Done done)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // started is set under the lock before the wait, so a concurrent waitStarted cannot miss
        // it.
        started = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return released || done(); });
    }
};

// A core task whose start is held at the gate before the runtime queues it: the
// proxy has then checked that the call runs, and the core task is not started yet.
class HeldStartTask : public AsyncTask
{
public:
    HeldStartTask(std::shared_ptr<vexo::common::AsyncTaskService> service, TaskFunction function,
                  std::shared_ptr<Latch> gate)
        : AsyncTask(std::move(service), std::move(function)), gate_(std::move(gate))
    {
    }
    void initialize() override
    {
        // Blocks before AsyncTask::initialize runs, so the task is still in Created state while
        // the test ends the outer call.
        gate_->enterAndWait();
        AsyncTask::initialize();
    }

private:
    std::shared_ptr<Latch> gate_;
};

// A core service whose tasks run what the test scripts (default: succeed at once).
class ScriptedCore : public common::ISelvaranAPIService
{
public:
    using Script = std::function<void(std::shared_ptr<AsyncTask>)>;

    explicit ScriptedCore(std::shared_ptr<vexo::common::AsyncTaskService> tasks) : tasks_(std::move(tasks))
    {
        // Gives the core a meta object whose configUpdated signal the last test emits.
        setMeta(new common::details::ISelvaranAPIServiceMeta());
    }

    std::shared_ptr<AsyncFunction<common::UserDataResponse>> getConfig() override
    {
        ++calls;
        // The script runs before setResult. A script that throws or ends the task therefore leaves
        // no result set.
        return tasks_->createFunction<common::UserDataResponse>([this](std::shared_ptr<AsyncFunction<common::UserDataResponse>> f) {
            run(f);
            common::UserDataResponse response;
            // ignoreSsl=true marks the core's answer, so a test can tell it apart from the proxy's
            // emptied one.
            response.userData.insert(QStringLiteral("ignoreSsl"), true);
            f->setResult(response);
        });
    }
    std::shared_ptr<AsyncTask> synchronizeDataWithHfes() override { return plain(); }
    std::shared_ptr<AsyncTask> saveConfig(common::UserDataResponse) override { return plain(); }
    std::shared_ptr<AsyncFunction<bool>> doHfeHealthCheck(int hfeId) override
    {
        ++calls;
        lastHfeId = hfeId;
        return tasks_->createFunction<bool>([this, hfeId](std::shared_ptr<AsyncFunction<bool>> f) {
            run(f);
            // Odd ids give true: 7 gives true and 8 gives false. This lets the test see the core's
            // result pass through unchanged.
            f->setResult(hfeId % 2 == 1);
        });
    }
    std::shared_ptr<AsyncTask> WorkerDataProxy(QList<backend::SelvaranWorkerData>) override { return plain(); }

    Script script;
    // Counted when a core operation is called and its task made, not when that task runs.
    std::atomic<int> calls{0};
    std::atomic<int> lastHfeId{0};
    // Written from the thread that runs the body, without a lock. Tests read it only after runSync
    // or waitForIdle has returned.
    std::shared_ptr<AsyncTask> lastTask;     // the last task whose body ran
    std::shared_ptr<Latch> startGate;        // set: plain tasks are held before they start
    std::shared_ptr<AsyncTask> lastHeldTask; // the last task made with the start gate

private:
    // Without a gate, makes an ordinary task. With one, builds a HeldStartTask and registers it
    // through addTask, and keeps it in lastHeldTask so the test can see a core task whose body
    // never ran.
    std::shared_ptr<AsyncTask> plain()
    {
        ++calls;
        if (!startGate)
            return tasks_->createTask([this](std::shared_ptr<AsyncTask> t) { run(t); });
        auto task = std::make_shared<HeldStartTask>(
            tasks_,
            [this](std::shared_ptr<AsyncTask> t) {
                run(t);
                return true;
            },
            startGate);
        tasks_->addTask(task);
        lastHeldTask = task;
        return task;
    }
    void run(std::shared_ptr<AsyncTask> task)
    {
        // Recorded before the script runs, so a script that blocks or throws still leaves its task
        // reachable.
        lastTask = task;
        if (script)
            script(task);
    }
    std::shared_ptr<vexo::common::AsyncTaskService> tasks_;
};

// Answers every check with `allow`.
class FixedAuthorizator final : public common::ISelvaranAPIServiceAuthorizator
{
public:
    explicit FixedAuthorizator(bool allow) : allow_(allow) {}
    bool getConfig(common::CallerContext) override { return allow_; }
    bool synchronizeDataWithHfes(common::CallerContext) override { return allow_; }
    bool saveConfig(common::CallerContext, common::UserDataResponse) override { return allow_; }
    bool doHfeHealthCheck(common::CallerContext, int) override { return allow_; }
    bool WorkerDataProxy(common::CallerContext, QList<backend::SelvaranWorkerData>) override { return allow_; }

private:
    bool allow_;
};

// How a caller ends a call, the states that leaves the call and its core task in, and
// the line the proxy logs for it.
struct Ending {
    char const* name;
    // A member pointer, called as (task.get()->*end)() on the caller's task.
    void (AsyncTask::*end)();
    AsyncTask::State outer;
    // The core task's state afterwards. A timeout of the call is TimedOut outside but Canceled
    // inside.
    AsyncTask::State inner;
    QString line;
};

// Each log line joins the action and the method, for example "info: Dispatching timeout of
// SelvaranAPIService::WorkerDataProxy".
QList<Ending> endings(QString const& method)
{
    const QString prefix = QStringLiteral("info: Dispatching %1 of SelvaranAPIService::");
    return {
        {"cancel", &AsyncTask::cancel, AsyncTask::State::Canceled, AsyncTask::State::Canceled,
         prefix.arg(QStringLiteral("cancellation")) + method},
        {"timeout", &AsyncTask::timeout, AsyncTask::State::TimedOut, AsyncTask::State::Canceled,
         prefix.arg(QStringLiteral("timeout")) + method},
        {"terminate", &AsyncTask::terminate, AsyncTask::State::Terminated, AsyncTask::State::Terminated,
         prefix.arg(QStringLiteral("termination")) + method},
    };
}

// Gives the message of a stored exception of type E. It returns "<not failed>" when the task did
// not fail and "<other exception>" for any other type, so a mismatch shows as text in the EXPECT.
template <typename E>
QString failureText(std::shared_ptr<AsyncTask> const& task)
{
    if (task->state() != AsyncTask::State::Failed)
        return QStringLiteral("<not failed>");
    try {
        std::rethrow_exception(task->getStoredException());
    } catch (E const& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("<other exception>");
    }
}

class LocalProxyTest : public ::testing::Test
{
protected:
    // Each test gets a new SQLite host database in its own folder, with "alice" signed in. SetUp
    // installs no authorizator; the unable-to-authorize test depends on that.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        env = host::HostEnvironment::create(dir.filePath(QStringLiteral("host.sqlite")));
        core = std::make_shared<ScriptedCore>(env->taskService);
        registrar = std::make_shared<common::AuthorizatorRegistrar>(env->entityService);
        proxy = std::make_shared<local::LocalSelvaranAPIService>(
            core, env->taskService, env->entityService, std::make_shared<common::EntityCacheService>(env->entityService),
            registrar);
        local::LocalServiceBase::signIn(QStringLiteral("alice"));
    }

    void TearDown() override
    {
        local::LocalServiceBase::signOut();
        // Lets every task a test started end before the members are destroyed. A false result
        // means something was still running after ten seconds, and the test fails.
        EXPECT_TRUE(env->taskService->waitForIdle(10000));
    }

    void allowAll() { proxy->setAuthorizator(std::make_shared<FixedAuthorizator>(true)); }

    // Every operation's task, in contract order.
    QList<std::shared_ptr<AsyncTask>> everyOperation()
    {
        // Only creates the five tasks; none of them is run here.
        return {proxy->getConfig(), proxy->synchronizeDataWithHfes(), proxy->saveConfig(common::UserDataResponse()),
                proxy->doHfeHealthCheck(1), proxy->WorkerDataProxy({})};
    }

    void addAdmin(QString const& userName, db::AdminPrivilegeAccessLevel level)
    {
        auto es = env->entityService;
        // Gives the administrator a group of its own, links the two, and grants the group the
        // users page at the given level.
        auto administrator = es->create<db::Administrator>();
        administrator->setUsername(userName);
        administrator->save();
        auto group = es->create<db::AdminGroup>();
        group->setName(userName + QStringLiteral("'s group"));
        group->save();
        es->link(db::RelationType::AdminGroupRelation, administrator->getId(), group->getId(), nullptr);
        common::AdminPrivilegeStore(es).grant(group->getId(),
                                              common::Privilege(typeid(common::IUsersAndDepartmentsPage)), level);
    }

    QTemporaryDir dir;
    std::shared_ptr<host::HostEnvironment> env;
    std::shared_ptr<ScriptedCore> core;
    std::shared_ptr<common::AuthorizatorRegistrar> registrar;
    std::shared_ptr<local::LocalSelvaranAPIService> proxy;
};

TEST(LocalProxyConstruction, RefusesAnEmptyCoreService)
{
    auto tasks = vexo::common::AsyncTaskService::create();
    try {
        // A null core must throw from the constructor; reaching FAIL means it was accepted.
        local::LocalSelvaranAPIService proxy(nullptr, tasks, nullptr, nullptr, nullptr);
        FAIL() << "constructed";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Core service cannot be nullptr.");
    }
}

TEST_F(LocalProxyTest, ATaskThatIsNeverRunChecksAndForwardsNothing)
{
    // Creating the proxy's tasks must not call the core, so calls stays 0 until a task runs.
    auto tasks = everyOperation();
    EXPECT_EQ(core->calls, 0);
    EXPECT_EQ(tasks.size(), 5);
}

TEST_F(LocalProxyTest, WithoutAnAuthorizatorEveryOperationFailsUnableToAuthorize)
{
    // Each call fails before the core is reached, which the check of calls after the loop
    // confirms.
    for (auto const& task : everyOperation()) {
        task->runSync();
        EXPECT_EQ(failureText<common::AccessDeniedException>(task), QStringLiteral("Unable to authorize"));
    }
    EXPECT_EQ(core->calls, 0);
}

TEST_F(LocalProxyTest, ThePluginsAuthorizatorChecksTheSignedInAdministrator)
{
    // The factory returns false for any subject that is not typed for this authorizator interface.
    // The proxy gets the plugin's authorizator, which checks the stored administrators.
    registrar->registerFactoryMethod([this](common::IAuthorizationSubject* subject) {
        auto typed = dynamic_cast<common::ITypedAuthorizationSubject<common::ISelvaranAPIServiceAuthorizator>*>(subject);
        if (!typed)
            return false;
        typed->setAuthorizator(std::make_shared<common::SelvaranAPIServiceAuthorizator>(env->entityService));
        return true;
    });
    // The proxy must be accepted by the registered factory before any case runs.
    ASSERT_TRUE(registrar->isAuthorized(proxy.get()));
    addAdmin(QStringLiteral("alice"), db::AdminPrivilegeAccessLevel::Read);
    addAdmin(QStringLiteral("bob"), db::AdminPrivilegeAccessLevel::Write);

    struct Case {
        QString user;
        bool getConfigAllowed;
        bool saveConfigAllowed;
    };
    // alice has Read, so she may read but not save. bob has Write, so he may do both. mallory is
    // no administrator, and an empty name signs in no one; both are refused everything.
    for (auto const& c : {Case{"alice", true, false}, Case{"bob", true, true}, Case{"mallory", false, false},
                          Case{QString(), false, false}}) {
        local::LocalServiceBase::signIn(c.user);
        auto read = proxy->getConfig();
        read->runSync();
        auto save = proxy->saveConfig(common::UserDataResponse());
        save->runSync();
        EXPECT_EQ(read->state(), c.getConfigAllowed ? AsyncTask::State::Finished : AsyncTask::State::Failed)
            << c.user.toStdString();
        EXPECT_EQ(save->state(), c.saveConfigAllowed ? AsyncTask::State::Finished : AsyncTask::State::Failed)
            << c.user.toStdString();
        // A refused save must fail with "Access denied", which differs from the "Unable to
        // authorize" given when there is no authorizator.
        if (!c.saveConfigAllowed) {
            EXPECT_EQ(failureText<common::AccessDeniedException>(save), QStringLiteral("Access denied"));
        }
    }
}

TEST_F(LocalProxyTest, GetConfigYieldsTheConfigurationPreparedForTheCaller)
{
    allowAll();
    addAdmin(QStringLiteral("alice"), db::AdminPrivilegeAccessLevel::Read);
    auto forAlice = proxy->getConfig();
    forAlice->runSync();
    ASSERT_EQ(forAlice->state(), AsyncTask::State::Finished);
    // alice is an administrator, so the core's marker reaches her unchanged.
    EXPECT_EQ(forAlice->getResult().userData.value(QStringLiteral("ignoreSsl")), QVariant(true));

    // Someone who is no administrator gets the prepared (emptied) answer, not the core's.
    local::LocalServiceBase::signIn(QStringLiteral("nobody"));
    auto forNobody = proxy->getConfig();
    forNobody->runSync();
    ASSERT_EQ(forNobody->state(), AsyncTask::State::Finished);
    EXPECT_TRUE(forNobody->getResult().userData.isEmpty());
}

TEST_F(LocalProxyTest, HealthCheckPassesTheIdAndTheResultUnchanged)
{
    allowAll();
    // 7 is odd, so the core answers true; 8 gives false. The proxy must return each one as it is.
    for (int id : {7, 8}) {
        LogCapture log;
        auto task = proxy->doHfeHealthCheck(id);
        task->runSync();
        ASSERT_EQ(task->state(), AsyncTask::State::Finished);
        EXPECT_EQ(core->lastHfeId, id);
        EXPECT_EQ(task->getResult(), id == 7);
        EXPECT_EQ(log.count(QStringLiteral(") result set.")), 2); // the core's and the proxy's
    }
}

TEST_F(LocalProxyTest, ProgressRepeatsAreDropped)
{
    allowAll();
    // The core reports 0, 0, 50, 50, 100. The proxy forwards a value only when it differs from the
    // last one, so the caller sees 0, 50, 100.
    core->script = [](std::shared_ptr<AsyncTask> task) {
        for (int value : {0, 0, 50, 50, 100})
            task->reportProgress(value);
    };
    auto task = proxy->synchronizeDataWithHfes();
    QList<int> seen;
    std::mutex mutex;
    // Progress may arrive on the runtime's threads, so the list is guarded by a mutex here and
    // again when it is read.
    task->onProgress(
        [&](std::shared_ptr<AsyncTask>, int value) {
            std::lock_guard<std::mutex> lock(mutex);
            seen << value;
        },
        false, nullptr);
    task->runSync();
    EXPECT_EQ(task->state(), AsyncTask::State::Finished);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(seen, (QList<int>{0, 50, 100}));
}

TEST_F(LocalProxyTest, CancellationTimeOutAndTerminationReachTheCoreTask)
{
    allowAll();
    for (auto const& c : endings(QStringLiteral("WorkerDataProxy"))) {
        SCOPED_TRACE(c.name);
        auto latch = std::make_shared<Latch>();
        // The core body waits until it is released or until its own task leaves Running, which is
        // what a forwarded ending causes.
        core->script = [latch](std::shared_ptr<AsyncTask> task) { latch->enterAndWait(task); };
        LogCapture log;
        auto task = proxy->WorkerDataProxy({});
        // The test goes on while the call runs. It waits for the core body to start, then ends the
        // outer call.
        task->runUnmanaged();
        latch->waitStarted();
        (task.get()->*c.end)();
        // Wakes the core body so it sees its task ended and returns, instead of waiting out the
        // ten seconds.
        latch->poke();
        ASSERT_TRUE(env->taskService->waitForIdle(10000));
        EXPECT_EQ(task->state(), c.outer);
        EXPECT_EQ(core->lastTask->state(), c.inner);
        // Exactly one dispatch line is logged for each ending.
        EXPECT_EQ(log.count(c.line), 1);
    }
}

TEST_F(LocalProxyTest, ACallEndedJustBeforeItsCoreTaskStartsNeverRunsTheCoreBody)
{
    allowAll();
    for (auto const& c : endings(QStringLiteral("synchronizeDataWithHfes"))) {
        SCOPED_TRACE(c.name);
        auto gate = std::make_shared<Latch>();
        // With the gate set, the next core task blocks in initialize. It is made and handed to the
        // proxy, but not yet queued.
        core->startGate = gate;
        std::atomic<bool> coreBodyRan{false};
        core->script = [&coreBodyRan](std::shared_ptr<AsyncTask>) { coreBodyRan = true; };
        LogCapture log;
        auto task = proxy->synchronizeDataWithHfes();
        // Run off the main thread: the body runs inline there, and the ending's handlers
        // (the proxy's forwarder) run in this thread before end() returns.
        std::thread caller([task] { task->runSync(); });
        // Returns once the core task's initialize has entered the gate.
        gate->waitStarted();
        ASSERT_EQ(core->lastHeldTask->state(), AsyncTask::State::Created);
        (task.get()->*c.end)();
        // The forwarder found the core task in the slot, before the runtime queued it.
        EXPECT_EQ(log.count(c.line), 1);
        // Released only after the ending, so the runtime finds the core task already ended and
        // never runs its body.
        gate->release();
        caller.join();
        EXPECT_FALSE(coreBodyRan.load());
        EXPECT_EQ(task->state(), c.outer);
        EXPECT_EQ(core->lastHeldTask->state(), c.inner);
    }
}

TEST_F(LocalProxyTest, ARealTimeOutOfTheCallersWaitCancelsTheCoreTask)
{
    allowAll();
    auto latch = std::make_shared<Latch>();
    core->script = [latch](std::shared_ptr<AsyncTask> task) { latch->enterAndWait(task); };
    auto task = proxy->doHfeHealthCheck(3);
    // 50 ms, which the queued event below keeps from firing before the core body is waiting.
    task->setTimeout(50);
    // The time-out is to reach a core task that runs. The main thread's first event in
    // runSync waits until the core task started, so the time-out cannot fire before it
    // (a call timed out earlier starts no core task at all).
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [latch] { latch->waitStarted(); }, Qt::QueuedConnection);
    task->runSync(); // on the main thread: the runtime's time-out applies
    // Wakes the core body so it sees its task canceled and returns.
    latch->poke();
    ASSERT_TRUE(env->taskService->waitForIdle(10000));
    EXPECT_EQ(task->state(), AsyncTask::State::TimedOut);
    // The caller's time-out reaches the core task as a cancellation, not as a time-out.
    EXPECT_EQ(core->lastTask->state(), AsyncTask::State::Canceled);
}

TEST_F(LocalProxyTest, ACoreTaskThatFailsOrEndsOnItsOwnEndsTheCallTheSameWay)
{
    allowAll();
    // A throwing body makes each core task fail. Both saveConfig and getConfig are checked with
    // it.
    core->script = [](std::shared_ptr<AsyncTask>) {
        throw common::APIException(common::APIException::InvalidData, QStringLiteral("Invalid data."));
    };
    auto failing = proxy->saveConfig(common::UserDataResponse());
    failing->runSync();
    ASSERT_EQ(failing->state(), AsyncTask::State::Failed);
    // The APIException's code survives the proxy: the stored exception still yields InvalidData's
    // code, 1001.
    EXPECT_EQ(common::APIException::extractFromExceptionPtr(failing->getStoredException())->first, 1001);

    auto config = proxy->getConfig();
    config->runSync();
    // getConfig's body never reaches setResult, because the script throws first.
    EXPECT_EQ(config->state(), AsyncTask::State::Failed);

    // The core task ends itself each way. The call must end in the same state and make no result
    // available.
    for (auto end : {AsyncTask::State::Canceled, AsyncTask::State::Terminated, AsyncTask::State::TimedOut}) {
        core->script = [end](std::shared_ptr<AsyncTask> task) {
            if (end == AsyncTask::State::Canceled)
                task->cancel();
            else if (end == AsyncTask::State::Terminated)
                task->terminate();
            else
                task->timeout();
        };
        auto task = proxy->doHfeHealthCheck(1);
        task->runSync();
        EXPECT_EQ(task->state(), end);
        EXPECT_FALSE(task->resultAvailable());
    }
}

TEST_F(LocalProxyTest, TheCoresConfigUpdatedIsReEmittedByTheProxy)
{
    // The signal is emitted on the core's meta object and must reach the proxy's at once: the
    // count is checked right after the emit, with no event loop run.
    QSignalSpy spy(proxy->meta(), &common::details::ISelvaranAPIServiceMeta::configUpdated);
    emit core->meta()->configUpdated();
    EXPECT_EQ(spy.count(), 1);
}

} // namespace
