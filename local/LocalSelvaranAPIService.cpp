/*
 * Wraps a core service so that each call first passes a local authorization check and then runs
 * the core call's task inside a task of its own. Every public method builds an outer task whose
 * body makes a caller context for the current user, asks the authorizator, obtains the inner task
 * from a set override or from coreService_, and runs it through runInner(). An InnerSlot shared by
 * the body and the forwarders from addForwarders() carries a cancellation, time-out or termination
 * of the outer task to the inner one. runInner() copies the inner task's progress and ending back
 * to the outer task, and the functions also copy the inner result, sanitized in getConfig.
 */
#include "local/LocalSelvaranAPIService.h"

#include "host/core/api/AccessDeniedException.h"
#include "host/core/api/AuthorizationHelper.h"
#include "host/core/api/AuthorizatorRegistrar.h"
#include "host/core/services/APIDataSanitizer.h"
#include "host/core/services/InvocationContext.h"
#include "host/core/tasks/AsyncTaskService.h"

#include <QDateTime>
#include <QDebug>

#include <stdexcept>

namespace vantor {
namespace local {

using vexo::common::AsyncFunction;
using vexo::common::AsyncTask;

// The task body writes the slot and the forwarders read it at other moments, hence the mutex.
void LocalSelvaranAPIService::InnerSlot::set(std::shared_ptr<AsyncTask> task)
{
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = std::move(task);
}

std::shared_ptr<AsyncTask> LocalSelvaranAPIService::InnerSlot::get() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return task_;
}

LocalSelvaranAPIService::LocalSelvaranAPIService(std::shared_ptr<common::ISelvaranAPIService> coreService,
                                                 std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                                                 std::shared_ptr<common::IEntityService> entityService,
                                                 std::shared_ptr<common::EntityCacheService> entityCacheService,
                                                 std::shared_ptr<common::AuthorizatorRegistrar> authorizatorRegistrar)
    : LocalServiceBase(std::move(taskService), std::move(entityService), std::move(entityCacheService),
                       QStringLiteral("SelvaranAPIService"))
{
    // The service base owns the meta object from here on and deletes it.
    setMeta(new common::details::ISelvaranAPIServiceMeta());
    coreService_ = std::move(coreService);
    if (!coreService_)
        throw std::runtime_error("Core service cannot be nullptr.");
    if (authorizatorRegistrar)
        authorizatorRegistrar->addSubject(this);
    // The core's configUpdated signal is relayed as this service's own configUpdated, so listeners
    // need only this service's meta object.
    if (coreService_->meta())
        connect(coreService_->meta(), &common::details::ISelvaranAPIServiceMeta::configUpdated, meta(),
                &common::details::ISelvaranAPIServiceMeta::configUpdated, Qt::AutoConnection);
}

LocalSelvaranAPIService::~LocalSelvaranAPIService() = default;

common::CallerContext LocalSelvaranAPIService::makeLocalContext()
{
    // The caller is the locally signed-in user; the expiry is one day from now.
    common::CallerContext context;
    context.userName = currentUserName();
    context.companyId = currentCompanyId();
    context.authState = 1;
    context.expiry = QDateTime::currentDateTime().addDays(1);
    return context;
}

std::shared_ptr<common::ISelvaranAPIServiceAuthorizator> LocalSelvaranAPIService::requireAuthorizator()
{
    auto authorizator = getAuthorizator();
    // Without an authorizator every call is refused.
    if (!authorizator)
        throw common::AccessDeniedException(QStringLiteral("Unable to authorize"));
    return authorizator;
}

void LocalSelvaranAPIService::requireAllowed(bool allowed, common::CallerContext const& context)
{
    if (allowed)
        return;
    // An invalid context means no one is signed in, so the text asks for authentication instead of
    // reporting a denial.
    throw common::AccessDeniedException(context.isValid() ? QStringLiteral("Access denied")
                                                          : QStringLiteral("Authentication required"));
}

void LocalSelvaranAPIService::addForwarders(std::shared_ptr<AsyncTask> const& outer, std::shared_ptr<InnerSlot> const& slot,
                                            char const* method)
{
    const QByteArray name(method);
    // A time-out of the outer task is passed on as a cancellation; a termination stays a
    // termination. A forwarder that finds the slot still empty does nothing, and each one logs the
    // method name first.
    outer
        ->onCanceled(
            [slot, name](std::shared_ptr<AsyncTask>) {
                qInfo() << ("Dispatching cancellation of SelvaranAPIService::" + name).constData();
                if (auto inner = slot->get())
                    inner->cancel();
            },
            false, nullptr)
        ->onTimeout(
            [slot, name](std::shared_ptr<AsyncTask>) {
                qInfo() << ("Dispatching timeout of SelvaranAPIService::" + name).constData();
                if (auto inner = slot->get())
                    inner->cancel();
            },
            false, nullptr)
        ->onTerminated(
            [slot, name](std::shared_ptr<AsyncTask>) {
                qInfo() << ("Dispatching termination of SelvaranAPIService::" + name).constData();
                if (auto inner = slot->get())
                    inner->terminate();
            },
            false, nullptr);
}

void LocalSelvaranAPIService::runInner(std::shared_ptr<AsyncTask> const& outer, std::shared_ptr<InnerSlot> const& slot,
                                       std::shared_ptr<AsyncTask> const& inner)
{
    // Checked here for the plain tasks; the functions check earlier, before they attach their
    // result handler.
    if (!inner)
        throw std::runtime_error("The core service gave no task.");
    // Starts at -1 so the first value is always forwarded. Example: 10, 10, 20 forwards 10 and 20
    // and drops the repeat.
    auto lastProgress = std::make_shared<std::atomic<int>>(-1);
    // Weak, so the inner task's handlers do not keep the outer task alive.
    std::weak_ptr<AsyncTask> weakOuter = outer;
    inner->onProgress(
        [weakOuter, lastProgress](std::shared_ptr<AsyncTask>, int value) {
            if (lastProgress->exchange(value) == value)
                return;
            if (auto target = weakOuter.lock())
                target->reportProgress(value);
        },
        false, nullptr);
    // An ending forwarded after the check below but before the runtime queued the inner
    // task finds it not yet started and is ignored. The inner task's start therefore
    // looks at the outer task once more and ends itself as the forwarders would; the
    // runtime then does not run its body.
    inner->onStarted(
        [weakOuter](std::shared_ptr<AsyncTask> started) {
            auto target = weakOuter.lock();
            if (!target)
                return;
            switch (target->state()) {
            case AsyncTask::State::Canceled:
            case AsyncTask::State::TimedOut:
                started->cancel();
                break;
            case AsyncTask::State::Terminated:
                started->terminate();
                break;
            default:
                break;
            }
        },
        false, nullptr);
    slot->set(inner);
    // A call cancelled, timed out or terminated before the inner task was in the slot
    // forwarded nothing: the inner task is not started for it.
    if (outer->state() != AsyncTask::State::Running)
        return;
    // Runs the inner task synchronously inside the outer task's body.
    inner->runSync(true);
    // The inner ending is mirrored on the outer task: a failure rethrows its stored exception, or
    // a generic error when none was stored; a cancellation, time-out or termination is applied to
    // the outer task; any other state leaves the outer body to go on to the caller's own checks.
    switch (inner->state()) {
    case AsyncTask::State::Failed:
        if (auto error = inner->getStoredException())
            std::rethrow_exception(error);
        throw std::runtime_error("The core service's task failed.");
    case AsyncTask::State::Canceled:
        outer->cancel();
        break;
    case AsyncTask::State::TimedOut:
        outer->timeout();
        break;
    case AsyncTask::State::Terminated:
        outer->terminate();
        break;
    default:
        break;
    }
}

std::shared_ptr<AsyncFunction<common::UserDataResponse>> LocalSelvaranAPIService::getConfig()
{
    auto slot = std::make_shared<InnerSlot>();
    auto outer = taskService_->createFunction<common::UserDataResponse>(
        [this, slot](std::shared_ptr<AsyncFunction<common::UserDataResponse>> function) {
            backend::InvocationContext::Scope invocation;
            const auto context = makeLocalContext();
            // Fetched before the authorization check; the pair feeds the sanitizing of the result
            // below.
            const auto adminAndGroup = common::AuthorizationHelper::getAdminAndGroup<false>(
                entityService_, context.userName, context.companyId);
            requireAllowed(requireAuthorizator()->getConfig(context), context);
            auto inner = getConfigOverride_ ? getConfigOverride_() : coreService_->getConfig();
            if (!inner)
                throw std::runtime_error("The core service gave no task.");
            std::weak_ptr<AsyncFunction<common::UserDataResponse>> weakOuter = function;
            // The core's response is sanitized with the caller's admin flag and group, and with no
            // privilege set, before it becomes the outer result.
            inner->onResultAvailable(
                [weakOuter, adminAndGroup](common::UserDataResponse response) {
                    auto target = weakOuter.lock();
                    if (!target)
                        return;
                    target->setResult(backend::APIDataSanitizer::prepareForAPI(
                        response, adminAndGroup.first, adminAndGroup.second,
                        std::experimental::optional<common::PrivilegeSet>()));
                },
                false);
            runInner(function, slot, inner);
            // Without this check, a core task that finished without a result would leave the outer
            // function finished and empty.
            if (inner->state() == AsyncTask::State::Finished && !function->resultAvailable())
                throw std::runtime_error("Task finished without providing a result.");
        });
    // Attached before the task is returned to the caller.
    addForwarders(outer, slot, "getConfig");
    return outer;
}

std::shared_ptr<AsyncTask> LocalSelvaranAPIService::synchronizeDataWithHfes()
{
    auto slot = std::make_shared<InnerSlot>();
    auto outer = taskService_->createTask([this, slot](std::shared_ptr<AsyncTask> task) {
        backend::InvocationContext::Scope invocation;
        const auto context = makeLocalContext();
        requireAllowed(requireAuthorizator()->synchronizeDataWithHfes(context), context);
        // When an override is set, it replaces the core call, as in every method here.
        runInner(task, slot,
                 synchronizeDataWithHfesOverride_ ? synchronizeDataWithHfesOverride_()
                                                  : coreService_->synchronizeDataWithHfes());
    });
    addForwarders(outer, slot, "synchronizeDataWithHfes");
    return outer;
}

std::shared_ptr<AsyncTask> LocalSelvaranAPIService::saveConfig(common::UserDataResponse dataSetAndIgnoreError)
{
    auto slot = std::make_shared<InnerSlot>();
    auto outer = taskService_->createTask([this, slot, dataSetAndIgnoreError](std::shared_ptr<AsyncTask> task) {
        backend::InvocationContext::Scope invocation;
        const auto context = makeLocalContext();
        // The authorizator sees the data to be saved along with the context.
        requireAllowed(requireAuthorizator()->saveConfig(context, dataSetAndIgnoreError), context);
        runInner(task, slot,
                 saveConfigOverride_ ? saveConfigOverride_(dataSetAndIgnoreError)
                                     : coreService_->saveConfig(dataSetAndIgnoreError));
    });
    addForwarders(outer, slot, "saveConfig");
    return outer;
}

std::shared_ptr<AsyncFunction<bool>> LocalSelvaranAPIService::doHfeHealthCheck(int hfeId)
{
    auto slot = std::make_shared<InnerSlot>();
    auto outer = taskService_->createFunction<bool>([this, slot, hfeId](std::shared_ptr<AsyncFunction<bool>> function) {
        backend::InvocationContext::Scope invocation;
        const auto context = makeLocalContext();
        requireAllowed(requireAuthorizator()->doHfeHealthCheck(context, hfeId), context);
        auto inner = doHfeHealthCheckOverride_ ? doHfeHealthCheckOverride_(hfeId) : coreService_->doHfeHealthCheck(hfeId);
        if (!inner)
            throw std::runtime_error("The core service gave no task.");
        std::weak_ptr<AsyncFunction<bool>> weakOuter = function;
        // The health answer passes through unchanged.
        inner->onResultAvailable(
            [weakOuter](bool healthy) {
                if (auto target = weakOuter.lock())
                    target->setResult(healthy);
            },
            false);
        runInner(function, slot, inner);
        if (inner->state() == AsyncTask::State::Finished && !function->resultAvailable())
            throw std::runtime_error("Task finished without providing a result.");
    });
    addForwarders(outer, slot, "doHfeHealthCheck");
    return outer;
}

std::shared_ptr<AsyncTask> LocalSelvaranAPIService::WorkerDataProxy(QList<backend::SelvaranWorkerData> data)
{
    auto slot = std::make_shared<InnerSlot>();
    // data is copied into the task, so the caller's list may change afterwards without affecting
    // the call.
    auto outer = taskService_->createTask([this, slot, data](std::shared_ptr<AsyncTask> task) {
        backend::InvocationContext::Scope invocation;
        const auto context = makeLocalContext();
        requireAllowed(requireAuthorizator()->WorkerDataProxy(context, data), context);
        runInner(task, slot, WorkerDataProxyOverride_ ? WorkerDataProxyOverride_(data) : coreService_->WorkerDataProxy(data));
    });
    addForwarders(outer, slot, "WorkerDataProxy");
    return outer;
}

} // namespace local
} // namespace vantor
