/*
 * Runs the task lifecycle: start() resets the per-run state and bumps a generation, runCore()
 * hands execute() to the service, and execute() moves the task from Queued to Running, runs the
 * start handlers, the function and then the end handlers. The generation identifies each run, so a
 * stale queued execute() or a function returning late changes nothing. Early ends (cancel,
 * terminate, timeout) set the state and dispatch the end handlers while the function may still
 * run. bodyDone() and runEndHandlers() each clear one condition, and whichever comes second drops
 * the task's hold on itself. Handler lists are taken under mutex_ and run outside it.
 */
#include "host/core/tasks/AsyncTask.h"

#include "host/core/tasks/AsyncTaskService.h"
#include "host/core/tasks/MainThread.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

namespace vexo {
namespace common {

namespace {

void postToMain(std::function<void()> call)
{
    // Without an application object there is no event loop to queue on, so the call runs at once
    // in the calling thread.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        call();
        return;
    }
    // Queued on the application object, so it runs in that object's thread once its event loop
    // gets to it.
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

template <typename F>
void guarded(F&& f)
{
    // A throwing handler must neither take the runtime down nor stop the others.
    try {
        f();
    } catch (std::exception const& e) {
        qWarning() << "Task handler failed:" << e.what();
    } catch (...) {
        qWarning() << "Task handler failed with an unknown exception";
    }
}

// The tasks whose functions run in this thread, innermost last.
thread_local std::vector<AsyncTask*> runningHere;

// Pushes the task for the duration of the function and pops it even when the function throws, so
// holdCommitPoint sees exactly the functions enclosing the current point in this thread.
struct RunningHere {
    explicit RunningHere(AsyncTask* task) { runningHere.push_back(task); }
    ~RunningHere() { runningHere.pop_back(); }
    RunningHere(RunningHere const&) = delete;
    RunningHere& operator=(RunningHere const&) = delete;
};

} // namespace

AsyncTask::AsyncTask(std::shared_ptr<AsyncTaskService> service, TaskFunction function)
    : QObject(nullptr), service_(std::move(service)), function_(std::move(function))
{
}

AsyncTask::~AsyncTask() = default;

void AsyncTask::initialize() {}

AsyncTask::Ptr AsyncTask::self()
{
    // std::bad_weak_ptr when the task is not owned by a shared pointer.
    return shared_from_this();
}

int AsyncTask::getState() const
{
    return static_cast<int>(state());
}

AsyncTask::State AsyncTask::state() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

bool AsyncTask::isEnded() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return endedFlag_;
}

void AsyncTask::setState(State const& state)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = state;
}

std::shared_ptr<AsyncTaskService> AsyncTask::getTaskService() const
{
    return service_;
}

template <typename H>
AsyncTask::Ptr AsyncTask::addHandler(Entries<H>& list, H handler, bool onGuiThread)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A new vector with the old entries copied in, never an append, so a dispatch still
        // holding the old pointer iterates an unchanged list.
        auto longer = list ? std::make_shared<std::vector<Entry<H>>>(*list) : std::make_shared<std::vector<Entry<H>>>();
        longer->push_back({std::move(handler), onGuiThread});
        list = std::move(longer);
    }
    return self();
}

// The connection argument is not used and lists only grow, so a handler registered once runs again
// in every later run.
AsyncTask::Ptr AsyncTask::onStarted(Handler handler, bool gui, DelegateConnection*) { return addHandler(started_, std::move(handler), gui); }
AsyncTask::Ptr AsyncTask::onFinished(Handler handler, bool gui, DelegateConnection*) { return addHandler(finished_, std::move(handler), gui); }
AsyncTask::Ptr AsyncTask::onFailed(Handler handler, bool gui, DelegateConnection*) { return addHandler(failed_, std::move(handler), gui); }
AsyncTask::Ptr AsyncTask::onCanceled(Handler handler, bool gui, DelegateConnection*) { return addHandler(canceled_, std::move(handler), gui); }
AsyncTask::Ptr AsyncTask::onTimeout(Handler handler, bool gui, DelegateConnection*) { return addHandler(timedOut_, std::move(handler), gui); }
AsyncTask::Ptr AsyncTask::onTerminated(Handler handler, bool gui, DelegateConnection*) { return addHandler(terminated_, std::move(handler), gui); }
AsyncTask::Ptr AsyncTask::onProgress(ProgressHandler handler, bool gui, DelegateConnection*) { return addHandler(progress_, std::move(handler), gui); }
AsyncTask::Ptr AsyncTask::onEnded(EndedHandler handler, bool gui, DelegateConnection*) { return addHandler(endedHandlers_, std::move(handler), gui); }

template <typename H, typename... Args>
void AsyncTask::dispatch(Entries<H> const& entries, bool mayPostToMain, Args... args)
{
    if (!entries)
        return;
    // Keeps the task alive while handlers run, even if one of them drops the last outside
    // reference.
    Ptr me = self();
    for (auto const& entry : *entries) {
        // Posted only when the handler asks for the GUI thread, the caller allows posting and the
        // current thread is not the main one; every other handler runs here.
        if (entry.onGuiThread && mayPostToMain && !isMainThread()) {
            // Copied, like args, because the posted call outlives this loop and the list entry it
            // reads.
            H handler = entry.handler;
            postToMain([handler, me, args...]() { guarded([&] { handler(me, args...); }); });
        } else {
            guarded([&] { entry.handler(me, args...); });
        }
    }
}

quint64 AsyncTask::start(OptionalPriority)
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // A false endedFlag_ means the end handlers of the previous run have not finished yet; for
        // example, a cancelled task whose handlers are still queued to the main thread is refused
        // here.
        if (state_ == State::Queued || state_ == State::Running || !endedFlag_)
            throw std::logic_error("The task is already running.");
        if (bodyActive_) {
            // A body that ended its own run (finished or failed) is only returning from
            // its thread: the end handlers may already have run on the main thread. Wait
            // for it rather than refusing the new run. A body that outlives a cancel,
            // termination or time-out may run on for long: that run is still refused.
            if (state_ != State::Finished && state_ != State::Failed)
                throw std::logic_error("The task is already running.");
            // Waits with the mutex released; bodyDone() clears bodyActive_ and notifies.
            endedCondition_.wait(lock, [this] { return !bodyActive_; });
        }
    }
    // Runs without the lock because an override registers handlers, and addHandler takes the
    // non-recursive mutex_ itself.
    initialize();
    std::lock_guard<std::mutex> lock(mutex_);
    // A new generation makes any execute() still queued from an earlier run skip itself.
    ++generation_;
    // Fixed for the whole run: whether GUI handlers and end handlers go through the main thread.
    startedOnMain_ = isMainThread();
    endedFlag_ = false;
    bodyActive_ = true;
    commitHolds_ = 0;
    storedWork_ = false;
    storedException_ = nullptr;
    state_ = State::Queued;
    // The task holds itself while active, so a runUnmanaged caller may drop its pointer without
    // ending the task's life.
    if (!registeredActive_) {
        registeredActive_ = true;
        activeHold_ = shared_from_this();
        service_->taskActivated();
    }
    return generation_;
}

void AsyncTask::runCore(Priority priority)
{
    Ptr me = self();
    quint64 generation;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Captured under the lock so execute() can tell whether it still belongs to the newest
        // run.
        generation = generation_;
    }
    service_->schedule([me, generation] { me->execute(generation); }, static_cast<int>(priority));
}

void AsyncTask::execute(quint64 generation)
{
    Ptr me = self();
    bool skip = false;
    Entries<Handler> startedHandlers;
    {
        // A task ended (cancelled, terminated) before it could start runs nothing.
        std::lock_guard<std::mutex> lock(mutex_);
        // Skipped when a newer start() began another run, or when the task was ended early while
        // queued; the end handlers for that early end are dispatched by endAbnormally.
        skip = generation != generation_ || state_ != State::Queued;
        if (!skip) {
            state_ = State::Running;
            startedHandlers = started_;
        }
    }
    if (skip) {
        // Still needed: start() set bodyActive_ for this run, and the self-hold is only dropped
        // once it is cleared.
        bodyDone();
        return;
    }
    if (startedHandlers) {
        // Start handlers may post to the main thread only when the run was started there.
        dispatch(startedHandlers, startedOnMain_);
        {
            // A start handler may end the task (or a cancel may come meanwhile): its
            // function is then not run either.
            std::lock_guard<std::mutex> lock(mutex_);
            skip = state_ != State::Running;
        }
        if (skip) {
            bodyDone();
            return;
        }
    }

    bool success = false;
    std::exception_ptr error;
    try {
        // Scoped inside the try, so the task is popped before the catch records the exception.
        RunningHere running(this);
        // A false return without an exception counts as Failed, with no stored exception.
        success = function_(me);
    } catch (...) {
        error = std::current_exception();
    }

    EndKind kind;
    bool ours = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only a run still Running records its end; after an early end the function's result and
        // exception are dropped.
        if (generation == generation_ && state_ == State::Running) {
            ours = true;
            storedException_ = error;
            state_ = (success && !error) ? State::Finished : State::Failed;
            kind = (success && !error) ? EndKind::Finished : EndKind::Failed;
        }
    }
    if (ours)
        dispatchEnd(kind, startedOnMain_);
    // Called after the end handlers were dispatched, so for a run started off the main thread the
    // hold is dropped here, once both are done.
    bodyDone();
}

void AsyncTask::dispatchEnd(EndKind kind, bool viaMainThread)
{
    Ptr me = self();
    // For a run started on the main thread the end handlers are posted there, so runSync's
    // main-thread loop sees ended() only after they ran.
    if (viaMainThread && !isMainThread()) {
        postToMain([me, kind] { me->runEndHandlers(kind); });
        return;
    }
    runEndHandlers(kind);
}

void AsyncTask::runEndHandlers(EndKind kind)
{
    Entries<Handler> handlers;
    Entries<EndedHandler> endedHandlers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        switch (kind) {
        case EndKind::Finished: handlers = finished_; break;
        case EndKind::Failed: handlers = failed_; break;
        case EndKind::Canceled: handlers = canceled_; break;
        case EndKind::Terminated: handlers = terminated_; break;
        case EndKind::TimedOut: handlers = timedOut_; break;
        }
        endedHandlers = endedHandlers_;
    }
    // Everything here already runs where it must (main thread or the event's thread).
    dispatch(handlers, false);
    // The ended handlers receive true only for Finished; a Failed or early end gives false.
    dispatch(endedHandlers, false, kind == EndKind::Finished);
    std::vector<std::shared_ptr<QObject>> release;
    Ptr hold;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set only after the handlers ran, so runSync and start() treat the task as ended only
        // once its handlers are done.
        endedFlag_ = true;
        // Swapped out under the lock and released after the signal, outside the mutex.
        release.swap(maintained_);
        hold = takeReleasedHold();
    }
    // Wakes an off-main runSync waiting for endedFlag_ and a start() waiting for bodyActive_.
    endedCondition_.notify_all();
    emit ended();
    release.clear();
    if (hold)
        service_->taskReleased();
    // hold may be the last reference: nothing of the task is used after it.
}

void AsyncTask::bodyDone()
{
    Ptr hold;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bodyActive_ = false;
        hold = takeReleasedHold();
    }
    endedCondition_.notify_all();
    if (hold)
        service_->taskReleased();
    // hold may be the last reference: nothing of the task is used after it.
}

AsyncTask::Ptr AsyncTask::takeReleasedHold()
{
    // Both halves must be done: the end handlers ran and the function returned. For example, after
    // a cancel the end handlers run first, and the hold is dropped only when the function later
    // returns through bodyDone().
    if (!registeredActive_ || !endedFlag_ || bodyActive_)
        return nullptr;
    registeredActive_ = false;
    return std::move(activeHold_);
}

AsyncTask::Ptr AsyncTask::runSync(bool processAllEvents, OptionalPriority priority)
{
    Ptr me = self();
    const quint64 generation = start(priority);
    if (isMainThread()) {
        QEventLoop loop;
        // Queued, so the quit goes through the loop's own event processing, including when ended()
        // is emitted from a pool thread.
        connect(this, &AsyncTask::ended, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        int timeoutMs;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            timeoutMs = timeoutMs_;
        }
        // Only a positive time-out arms the timer; the timer is parented to the loop, so it dies
        // with this call.
        if (timeoutMs > 0)
            QTimer::singleShot(timeoutMs, &loop, [me] { me->timeout(); });
        runCore(priority.value_or(Priority::Normal));
        // The loop is entered again until the ended flag is set, so returning always means the end
        // handlers ran.
        while (!isEnded())
            loop.exec(processAllEvents ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    } else {
        // Inline: the calling thread is the runtime thread of this run.
        execute(generation);
        // Still waits, because an early end from another thread runs the end handlers in that
        // thread, possibly after execute() already returned.
        std::unique_lock<std::mutex> lock(mutex_);
        endedCondition_.wait(lock, [this] { return endedFlag_; });
    }
    return me;
}

void AsyncTask::runUnmanaged(OptionalPriority priority)
{
    // The returned generation is not needed: runCore() reads the current one itself.
    start(priority);
    runCore(priority.value_or(Priority::Normal));
}

void AsyncTask::endAbnormally(State newState, EndKind kind)
{
    bool viaMain;
    bool stored = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only a Queued or Running task can be ended early; a second cancel, or a cancel after the
        // end, does nothing.
        if (state_ != State::Queued && state_ != State::Running)
            return;
        // Work being stored or stored already: the caller gets the task's real end.
        stored = commitHolds_ > 0 || storedWork_;
        if (!stored)
            state_ = newState;
        viaMain = startedOnMain_;
    }
    if (stored) {
        qInfo() << "A task that stored its work is not ended early; it ends when its function returns.";
        return;
    }
    // The function may still be running; when it returns it finds the state changed and only calls
    // bodyDone().
    dispatchEnd(kind, viaMain);
}

void AsyncTask::cancel()
{
    endAbnormally(State::Canceled, EndKind::Canceled);
}

void AsyncTask::terminate()
{
    endAbnormally(State::Terminated, EndKind::Terminated);
}

void AsyncTask::timeout()
{
    endAbnormally(State::TimedOut, EndKind::TimedOut);
}

bool AsyncTask::holdCommitPoint()
{
    std::vector<AsyncTask*> held;
    // Walks from the outermost task inward and stops at the first one no longer Running.
    for (AsyncTask* task : runningHere) {
        std::lock_guard<std::mutex> lock(task->mutex_);
        if (task->state_ != State::Running)
            break;
        ++task->commitHolds_;
        held.push_back(task);
    }
    // All enclosing tasks were held. For example, with three nested tasks and the second
    // cancelled, only the first was held, and that hold is undone below.
    if (held.size() == runningHere.size())
        return true;
    for (AsyncTask* task : held) {
        std::lock_guard<std::mutex> lock(task->mutex_);
        --task->commitHolds_;
    }
    return false;
}

void AsyncTask::releaseCommitPoint(bool stored)
{
    for (AsyncTask* task : runningHere) {
        std::lock_guard<std::mutex> lock(task->mutex_);
        // Guarded, so a release without a matching hold never drives the count below zero.
        if (task->commitHolds_ > 0)
            --task->commitHolds_;
        if (stored)
            task->storedWork_ = true;
    }
}

void AsyncTask::setTimeout(int milliseconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    timeoutMs_ = milliseconds;
}

void AsyncTask::reportProgress(int value)
{
    Entries<ProgressHandler> handlers;
    bool viaMain;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handlers = progress_;
        viaMain = startedOnMain_;
    }
    dispatch(handlers, viaMain, value);
}

std::exception_ptr AsyncTask::getStoredException() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return storedException_;
}

QString AsyncTask::storedExceptionText() const
{
    const std::exception_ptr stored = getStoredException();
    if (!stored)
        return QString();
    try {
        // Rethrown only to read what() from a standard exception; any other type falls through to
        // the generic text.
        std::rethrow_exception(stored);
    } catch (std::exception const& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("an exception of an unknown type");
}

void AsyncTask::addMaintainedObject(std::shared_ptr<QObject> object, bool)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Released in runEndHandlers, after the ended signal of the current run.
    maintained_.push_back(std::move(object));
}

} // namespace common
} // namespace vexo
