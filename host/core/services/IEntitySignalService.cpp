/*
 * Turns the entity service's commit notifications into subscriber callbacks. The constructor
 * registers one change listener, and subscribePersistedOrUpdated returns a task that adds a
 * subscription to a mutex-guarded list when it runs. On each commit, deliver drops expired
 * subscriptions, keeps those for the committed type, narrows the ids by each predicate with a
 * query, and runs each non-empty callback on its own task.
 */
#include "host/core/services/IEntitySignalService.h"

#include "host/core/entity/EntityCatalog.h"
#include "host/core/services/IEntityService.h"
#include "host/core/tasks/AsyncTaskService.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vantor {
namespace common {

IEntitySignalService::~IEntitySignalService() = default;

EntitySignalService::EntitySignalService(std::shared_ptr<IEntityService> entityService,
                                         std::shared_ptr<vexo::common::AsyncTaskService> taskService)
    : entityService_(entityService), taskService_(std::move(taskService)), shared_(std::make_shared<Shared>())
{
    // Weak pointers keep the listener from prolonging the list or the entity service; a commit
    // after either is gone is ignored.
    std::weak_ptr<Shared> weakShared = shared_;
    std::weak_ptr<IEntityService> weakService = entityService_;
    auto tasks = taskService_;
    // The listener holds no reference to this object: it may run while it is destroyed.
    listenerId_ = entityService->addChangeListener(
        [weakShared, weakService, tasks](db::EntityType type, QList<int> const& ids) {
            auto shared = weakShared.lock();
            auto service = weakService.lock();
            if (shared && service)
                deliver(shared, service, tasks, type, ids);
        });
}

// The listener is removed only if the entity service still exists.
EntitySignalService::~EntitySignalService()
{
    if (auto service = entityService_.lock())
        service->removeChangeListener(listenerId_);
}

std::shared_ptr<vexo::common::AsyncTask> EntitySignalService::subscribePersistedOrUpdated(IdsFunction function,
                                                                                         std::function<bool()> alive,
                                                                                         db::EntityType type,
                                                                                         Predicate const& predicate)
{
    // The subscription joins the list only when the returned task runs, and not at all if this
    // service is gone by then; before that, commits reach no callback.
    auto subscription = std::make_shared<Subscription>(Subscription{std::move(function), std::move(alive), type, predicate});
    std::weak_ptr<Shared> shared = shared_;
    return taskService_->createTask([shared, subscription](std::shared_ptr<vexo::common::AsyncTask>) {
        if (auto s = shared.lock()) {
            std::lock_guard<std::mutex> lock(s->mutex);
            s->subscriptions << subscription;
        }
    });
}

// Counts subscriptions whose alive check already fails until a delivery prunes them, but not those
// whose task has not run.
int EntitySignalService::subscriptionCount() const
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->subscriptions.size();
}

void EntitySignalService::deliver(std::shared_ptr<Shared> const& shared, std::shared_ptr<IEntityService> const& service,
                                  std::shared_ptr<vexo::common::AsyncTaskService> const& taskService,
                                  db::EntityType type, QList<int> const& ids)
{
    QList<std::shared_ptr<Subscription>> matching;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        for (auto it = shared->subscriptions.begin(); it != shared->subscriptions.end();) {
            // A subscription without an alive function never expires; a failing one is removed at
            // the next delivery of any type.
            if ((*it)->alive && !(*it)->alive()) {
                it = shared->subscriptions.erase(it);
                continue;
            }
            if ((*it)->type == type)
                matching << *it;
            ++it;
        }
    }
    // The entity class supplies the table name the query needs; with no class, or no match,
    // nothing is delivered.
    auto info = db::EntityCatalog::entityClass(type);
    if (matching.isEmpty() || !service || !info)
        return;
    for (auto const& subscription : matching) {
        QList<int> selected = ids;
        // A constantly true predicate keeps every id without a query; any other predicate,
        // constantly false included, goes to SQL.
        if (!subscription->predicate.isConstant() || !subscription->predicate.constantValue()) {
            QVariantList binds;
            const QString condition = subscription->predicate.toSqlCondition(type, binds);
            QJsonArray array;
            for (int id : ids)
                array.append(id);
            // The ids are bound last, as one JSON array for json_each, after the condition's own
            // binds: ids 3 and 7 become "[3,7]".
            binds << QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
            selected.clear();
            for (auto const& row : service->selectRows(
                     QStringLiteral("SELECT id FROM \"%1\" WHERE (%2) AND id IN (SELECT value FROM json_each(?)) ORDER BY id")
                         .arg(QLatin1String(info->typeName), condition),
                     binds))
                selected << row.value(0).toInt();
        }
        if (selected.isEmpty())
            continue;
        auto function = subscription->function;
        // Each callback gets its own task and a copy of the selected ids, and runs with the list's
        // lock already released.
        taskService->createTask([function, selected](std::shared_ptr<vexo::common::AsyncTask>) { function(selected); })
            ->runUnmanaged();
    }
}

} // namespace common
} // namespace vantor
