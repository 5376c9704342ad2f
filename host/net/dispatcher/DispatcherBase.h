#pragma once

#include "host/core/api/ICallback.h"
#include "host/net/dispatcher/IDispatcher.h"
#include "host/core/tasks/AsyncTask.h"
#include "host/core/tasks/DelegateConnection.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QString>
#include <QUuid>

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace vantor {
namespace common {
class IEntityService;
class IAuthenticationService;
class EntityCacheService;
} // namespace common
namespace backend {
class ICompanyAccessService;
}

namespace server {

// The common part of a service's dispatcher: the services a dispatch needs, the
// callbacks its clients registered and the running tasks of calls that carry a
// request id (so that the host can cancel or terminate them for the client).
template <typename Service, typename Meta>
class DispatcherBase : public IDispatcher
{
public:
    using CallbackConnections = std::unordered_map<std::shared_ptr<common::ICallback>, vexo::common::DelegateConnection>;

    DispatcherBase(std::shared_ptr<Service> service, std::shared_ptr<common::IEntityService> entityService,
                   std::shared_ptr<common::IAuthenticationService> authenticationService,
                   std::shared_ptr<common::EntityCacheService> entityCacheService,
                   std::shared_ptr<backend::ICompanyAccessService> companyAccessService)
        : service_(std::move(service))
        , entityService_(std::move(entityService))
        , authenticationService_(std::move(authenticationService))
        , entityCacheService_(std::move(entityCacheService))
        , companyAccessService_(std::move(companyAccessService))
    {
        meta_ = new Meta();
    }

    ~DispatcherBase() override
    {
        for (auto* mutex : cooldownMutexes_)
            delete mutex;
        cooldownMutexes_.clear();
        pendingTasks_.clear();
        callbackTokens_.clear();
        callbacks_.clear();
        companyAccessService_.reset();
        entityCacheService_.reset();
        authenticationService_.reset();
        entityService_.reset();
        service_.reset();
        delete meta_;
        meta_ = nullptr;
    }

    DispatcherBase(DispatcherBase const&) = delete;
    DispatcherBase& operator=(DispatcherBase const&) = delete;

    std::type_index getServiceType() const override { return std::type_index(typeid(Service)); }

    virtual int getCooldownSecs() const { return 10; }
    virtual int getCooldownQueryPerToken() const { return 1; }
    virtual int getCooldownTokenPerUser() const { return 3; }

    virtual void onClientDisconnected(QString const& authToken) = 0;
    virtual void onAsyncTaskCancelled(QUuid const& taskId, QString const& authToken) = 0;
    virtual void onAsyncTaskTerminated(QUuid const& taskId, QString const& authToken) = 0;

    // The task of the token's call with this request id; empty when there is none.
    std::shared_ptr<vexo::common::AsyncTask> getPendingTask(QString const& authToken, QUuid const& requestId)
    {
        std::lock_guard<std::recursive_mutex> lock(pendingTasksMutex_);
        const auto tokenEntry = pendingTasks_.constFind(authToken);
        if (tokenEntry == pendingTasks_.constEnd())
            return nullptr;
        return tokenEntry->value(requestId);
    }

    // Stores the task, replacing one stored under the same token and request id.
    void addPendingTask(QString const& authToken, QUuid const& requestId, std::shared_ptr<vexo::common::AsyncTask> task)
    {
        std::lock_guard<std::recursive_mutex> lock(pendingTasksMutex_);
        pendingTasks_[authToken].insert(requestId, std::move(task));
    }

    // Removes the stored task; a token left without tasks leaves the table.
    void removePendingTask(QString const& authToken, QUuid const& requestId)
    {
        std::lock_guard<std::recursive_mutex> lock(pendingTasksMutex_);
        if (!getPendingTask(authToken, requestId))
            return;
        auto& tasks = pendingTasks_[authToken];
        tasks.remove(requestId);
        if (tasks.isEmpty())
            pendingTasks_.remove(authToken);
    }

    // Removes the stored task only when it is this one: a later call under the same
    // token and request id keeps its entry when an earlier one ends.
    void removePendingTask(QString const& authToken, QUuid const& requestId,
                           std::shared_ptr<vexo::common::AsyncTask> const& task)
    {
        std::lock_guard<std::recursive_mutex> lock(pendingTasksMutex_);
        if (getPendingTask(authToken, requestId) != task)
            return;
        removePendingTask(authToken, requestId);
    }

protected:
    QMap<QString, QMap<QString, QList<QDateTime>>> cooldownHistory1_;
    QMap<QString, QMap<QString, QList<QDateTime>>> cooldownHistory2_;
    QMap<QString, std::recursive_mutex*> cooldownMutexes_;
    std::shared_ptr<Service> service_;
    std::shared_ptr<common::IEntityService> entityService_;
    std::shared_ptr<common::IAuthenticationService> authenticationService_;
    std::shared_ptr<common::EntityCacheService> entityCacheService_;
    std::shared_ptr<backend::ICompanyAccessService> companyAccessService_;
    QHash<QUuid, CallbackConnections> callbacks_;
    QMultiMap<QString, QUuid> callbackTokens_;
    std::recursive_mutex callbacksMutex_;
    QMap<QString, QMap<QUuid, std::shared_ptr<vexo::common::AsyncTask>>> pendingTasks_;
    std::recursive_mutex pendingTasksMutex_;
};

} // namespace server
} // namespace vantor
