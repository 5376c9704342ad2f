#pragma once

#include "host/core/tasks/DelegateConnection.h"

#include <QObject>

#include <condition_variable>
#include <exception>
#include <experimental/optional>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace vexo {
namespace common {

class AsyncTaskService;
template <typename T>
class AsyncFunction;

// One unit of work of the host's task runtime. Always owned by shared pointers.
//
// A task is made unstarted; runSync() or runUnmanaged() starts it. The task function
// runs on a thread of the task service's pool (runUnmanaged, or runSync called on the
// application's main thread, which keeps processing events while it waits) or inline
// in the calling thread (runSync from any other thread: a pool thread never blocks
// waiting for another pool thread, so nested runSync calls cannot exhaust the pool).
//
// A task ended before its function started (also by one of its own start handlers,
// which run on the runtime thread before the function) does not run its function.
//
// Handlers: each registration takes a flag. With the flag true the handler runs on the
// application's main (GUI) thread when the task was started from that thread; otherwise
// handlers run in the thread where their event happens. End handlers (finished, failed,
// cancelled, terminated, timed out, ended) of a task started from the main thread all
// run on the main thread; runSync returns only after they ran.
class AsyncTask : public QObject, public std::enable_shared_from_this<AsyncTask>
{
    Q_OBJECT

public:
    // The runtime's states. Canceled, Terminated and TimedOut end a task whose
    // function may still be running; a result set then is silently dropped. A task
    // whose function is storing or has stored its work is not ended that way (see
    // holdCommitPoint).
    enum class State : int {
        Created = 0,
        Canceled = 1,
        Queued = 2,
        Running = 3,
        Finished = 4,
        Failed = 5,
        Terminated = 9,
        TimedOut = 11,
    };
    enum class Priority : int { Low = 0, Normal = 1, High = 2 };

    using Ptr = std::shared_ptr<AsyncTask>;
    using TaskFunction = std::function<bool(Ptr)>;
    using Handler = std::function<void(Ptr)>;
    using ProgressHandler = std::function<void(Ptr, int)>;
    using EndedHandler = std::function<void(Ptr, bool)>;
    using OptionalPriority = std::experimental::optional<Priority>;

    AsyncTask(std::shared_ptr<AsyncTaskService> service, TaskFunction function);
    ~AsyncTask() override;

    // Called before each run. Overrides register their start handlers here.
    virtual void initialize();
    // Schedules the task function on the pool.
    virtual void runCore(Priority priority);
    virtual void setState(State const& state);

    int getState() const;
    State state() const;
    bool isEnded() const;

    Ptr onStarted(Handler handler, bool onGuiThread = false, DelegateConnection* connection = nullptr);
    Ptr onFinished(Handler handler, bool onGuiThread = false, DelegateConnection* connection = nullptr);
    Ptr onFailed(Handler handler, bool onGuiThread = false, DelegateConnection* connection = nullptr);
    Ptr onCanceled(Handler handler, bool onGuiThread = false, DelegateConnection* connection = nullptr);
    Ptr onTimeout(Handler handler, bool onGuiThread = false, DelegateConnection* connection = nullptr);
    Ptr onTerminated(Handler handler, bool onGuiThread = false, DelegateConnection* connection = nullptr);
    Ptr onProgress(ProgressHandler handler, bool onGuiThread = false, DelegateConnection* connection = nullptr);
    // The flag given to the handler is true when the task finished successfully.
    Ptr onEnded(EndedHandler handler, bool onGuiThread = false, DelegateConnection* connection = nullptr);

    // Starts the task and blocks until it ended and its end handlers ran. With
    // processAllEvents true a main-thread caller also handles user input while it
    // waits; otherwise it handles every other event. Returns the task.
    Ptr runSync(bool processAllEvents = false, OptionalPriority priority = OptionalPriority());
    // Starts the task and returns at once; the runtime keeps the task alive until its
    // function returned and its handlers ran.
    void runUnmanaged(OptionalPriority priority = OptionalPriority());

    void cancel();
    void terminate();
    // Ends a running task as timed out (the runtime's time-out; see setTimeout).
    void timeout();
    // A time-out in milliseconds for runSync callers on the main thread; 0: none.
    void setTimeout(int milliseconds);

    void reportProgress(int value);
    std::exception_ptr getStoredException() const;
    // What the stored exception says (its what()), for a log line; empty when none is
    // stored.
    QString storedExceptionText() const;
    // Keeps the object alive until the task ended. The flag is accepted for
    // compatibility; objects are always released at the end.
    void addMaintainedObject(std::shared_ptr<QObject> object, bool deleteLater = false);

    std::shared_ptr<AsyncTaskService> getTaskService() const;

    template <typename T>
    std::shared_ptr<AsyncFunction<T>> asFunction();

    // The commit point of the tasks whose functions run in the calling thread (a
    // function that runs another task inline nests it). holdCommitPoint() answers
    // false when one of them was already cancelled, terminated or timed out: its work
    // must then not be stored. Otherwise a cancel, termination or time-out that comes
    // while the work is being stored, or after it was stored, no longer ends those
    // tasks: they end as their functions do. releaseCommitPoint(false) after a failed
    // store lets them be ended again.
    static bool holdCommitPoint();
    static void releaseCommitPoint(bool stored);

signals:
    void ended();

private:
    enum class EndKind { Finished, Failed, Canceled, Terminated, TimedOut };

    template <typename H>
    struct Entry {
        H handler;
        bool onGuiThread;
    };
    // A list of handlers is never changed once made: a registration replaces it with a
    // longer copy, so running the handlers takes the list without copying them.
    template <typename H>
    using Entries = std::shared_ptr<const std::vector<Entry<H>>>;
    template <typename H>
    Ptr addHandler(Entries<H>& list, H handler, bool onGuiThread);

    Ptr self();
    quint64 start(OptionalPriority priority);
    void execute(quint64 generation);
    void endAbnormally(State state, EndKind kind);
    void dispatchEnd(EndKind kind, bool viaMainThread);
    void runEndHandlers(EndKind kind);
    void bodyDone();
    // With mutex_ held: when the task is active, ended and its function returned, it is
    // no longer active; answers the task's hold on itself, to be dropped after
    // telling the service (empty otherwise).
    Ptr takeReleasedHold();
    template <typename H, typename... Args>
    void dispatch(Entries<H> const& entries, bool mayPostToMain, Args... args);

    std::shared_ptr<AsyncTaskService> service_;
    TaskFunction function_;

    mutable std::mutex mutex_;
    std::condition_variable endedCondition_;
    State state_ = State::Created;
    quint64 generation_ = 0;
    bool startedOnMain_ = false;
    bool endedFlag_ = true;
    bool bodyActive_ = false;
    bool registeredActive_ = false;
    Ptr activeHold_; // the task's hold on itself while active
    int timeoutMs_ = 0;
    int commitHolds_ = 0;     // stores under way in the task's function
    bool storedWork_ = false; // the function stored its work in this run
    std::exception_ptr storedException_;
    std::vector<std::shared_ptr<QObject>> maintained_;

    Entries<Handler> started_, finished_, failed_, canceled_, timedOut_, terminated_;
    Entries<ProgressHandler> progress_;
    Entries<EndedHandler> endedHandlers_;
};

} // namespace common
} // namespace vexo

#include "host/core/tasks/AsyncFunction.h"

namespace vexo {
namespace common {

template <typename T>
std::shared_ptr<AsyncFunction<T>> AsyncTask::asFunction()
{
    std::shared_ptr<AsyncTask> me = shared_from_this(); // std::bad_weak_ptr when not shared
    auto function = std::dynamic_pointer_cast<AsyncFunction<T>>(me);
    if (!function)
        throw std::runtime_error("Cannot convert AsyncTask to desired AsyncFunction.");
    return function;
}

} // namespace common
} // namespace vexo
