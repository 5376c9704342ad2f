#pragma once

#include "common/ISelvaranAPIService.h"
#include "common/ISelvaranAPIServiceAuthorizator.h"
#include "host/core/api/CallerContext.h"
#include "host/core/api/IAuthorizationSubject.h"
#include "host/net/local/LocalServiceBase.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace vantor {
namespace common {
class AuthorizatorRegistrar;
}

namespace local {

// The plug-in's service for callers in the server's own process: each operation is
// put to the authorizator for the signed-in local caller and then forwarded to the
// core service. The returned task is unstarted; its body runs the core service's task
// to its end and passes cancellation, time-out, termination, progress, the result and
// a failure between the two.
class LocalSelvaranAPIService
    : public LocalServiceBase
    , public common::ISelvaranAPIService
    , public common::ITypedAuthorizationSubject<common::ISelvaranAPIServiceAuthorizator>
{
    Q_OBJECT

public:
    // Throws std::runtime_error "Core service cannot be nullptr." without a core service.
    LocalSelvaranAPIService(std::shared_ptr<common::ISelvaranAPIService> coreService,
                            std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                            std::shared_ptr<common::IEntityService> entityService,
                            std::shared_ptr<common::EntityCacheService> entityCacheService,
                            std::shared_ptr<common::AuthorizatorRegistrar> authorizatorRegistrar);
    ~LocalSelvaranAPIService() override;

    std::shared_ptr<vexo::common::AsyncFunction<common::UserDataResponse>> getConfig() override;
    std::shared_ptr<vexo::common::AsyncTask> synchronizeDataWithHfes() override;
    std::shared_ptr<vexo::common::AsyncTask> saveConfig(common::UserDataResponse dataSetAndIgnoreError) override;
    std::shared_ptr<vexo::common::AsyncFunction<bool>> doHfeHealthCheck(int hfeId) override;
    std::shared_ptr<vexo::common::AsyncTask> WorkerDataProxy(QList<backend::SelvaranWorkerData> data) override;

    // The core service's task of one call, filled by the outer task's body and read by
    // its forwarders, which may run on other threads.
    class InnerSlot
    {
    public:
        void set(std::shared_ptr<vexo::common::AsyncTask> task);
        std::shared_ptr<vexo::common::AsyncTask> get() const;

    private:
        mutable std::mutex mutex_;
        std::shared_ptr<vexo::common::AsyncTask> task_;
    };

protected:
    // Replacements of the core service's operations; empty: the core service is called.
    std::function<std::shared_ptr<vexo::common::AsyncFunction<common::UserDataResponse>>()> getConfigOverride_;
    std::function<std::shared_ptr<vexo::common::AsyncTask>()> synchronizeDataWithHfesOverride_;
    std::function<std::shared_ptr<vexo::common::AsyncTask>(common::UserDataResponse)> saveConfigOverride_;
    std::function<std::shared_ptr<vexo::common::AsyncFunction<bool>>(int)> doHfeHealthCheckOverride_;
    std::function<std::shared_ptr<vexo::common::AsyncTask>(QList<backend::SelvaranWorkerData>)> WorkerDataProxyOverride_;

private:
    // The local caller: the signed-in user and company, valid for a day.
    static common::CallerContext makeLocalContext();
    // The authorizator, or AccessDeniedException "Unable to authorize".
    std::shared_ptr<common::ISelvaranAPIServiceAuthorizator> requireAuthorizator();
    // AccessDeniedException "Authentication required" / "Access denied" unless allowed.
    static void requireAllowed(bool allowed, common::CallerContext const& context);
    // Registers the forwarders of cancellation, time-out and termination on the outer task.
    static void addForwarders(std::shared_ptr<vexo::common::AsyncTask> const& outer,
                              std::shared_ptr<InnerSlot> const& slot, char const* method);
    // Runs the inner task to its end on behalf of the outer one: progress is passed on
    // (repeats dropped), and an inner task that failed, was cancelled, timed out or was
    // terminated ends the outer task the same way. An outer task ended before the inner
    // one started keeps the inner body from running.
    static void runInner(std::shared_ptr<vexo::common::AsyncTask> const& outer, std::shared_ptr<InnerSlot> const& slot,
                         std::shared_ptr<vexo::common::AsyncTask> const& inner);

    std::shared_ptr<common::ISelvaranAPIService> coreService_;
};

} // namespace local
} // namespace vantor
