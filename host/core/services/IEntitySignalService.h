#pragma once

#include "host/core/db/EntityType.h"
#include "host/core/entity/Predicate.h"
#include "host/core/tasks/AsyncTask.h"

#include <QList>

#include <functional>
#include <memory>
#include <mutex>

namespace vantor {
namespace common {

class IEntityService;

namespace detail {
// How a subscriber's callback object is called: its invoke(ids) when it has one,
// otherwise its function member.
template <typename C>
auto invokeCallback(C& callback, QList<int> const& ids, int) -> decltype(callback.invoke(ids), void())
{
    callback.invoke(ids);
}
template <typename C>
void invokeCallback(C& callback, QList<int> const& ids, long)
{
    if (callback.function)
        callback.function(ids);
}
} // namespace detail

// Calls subscribers back with the ids of the entities that were stored.
class IEntitySignalService
{
public:
    using IdsFunction = std::function<void(QList<int> const&)>;

    virtual ~IEntitySignalService();

    // Returns a task; once it has run, function is called (on a task thread) with the
    // ids of the entities of the type matching the predicate that a committed change
    // inserted or updated, until alive answers false.
    virtual std::shared_ptr<vexo::common::AsyncTask> subscribePersistedOrUpdated(IdsFunction function,
                                                                                 std::function<bool()> alive,
                                                                                 db::EntityType type,
                                                                                 Predicate const& predicate) = 0;

    // A shared callback object (vantor::common::CallbackPtr<QList<int>>): kept until it
    // reports isRemoved().
    template <typename CallbackPtr>
    std::shared_ptr<vexo::common::AsyncTask> subscribePersistedOrUpdated(CallbackPtr callback, db::EntityType type,
                                                                         Predicate const& predicate)
    {
        return subscribePersistedOrUpdated(
            [callback](QList<int> const& ids) {
                if (callback && !callback->isRemoved())
                    detail::invokeCallback(*callback, ids, 0);
            },
            [callback]() { return callback && !callback->isRemoved(); }, type, predicate);
    }
};

class EntitySignalService : public IEntitySignalService
{
public:
    EntitySignalService(std::shared_ptr<IEntityService> entityService,
                        std::shared_ptr<vexo::common::AsyncTaskService> taskService);
    ~EntitySignalService() override;

    using IEntitySignalService::subscribePersistedOrUpdated;
    std::shared_ptr<vexo::common::AsyncTask> subscribePersistedOrUpdated(IdsFunction function, std::function<bool()> alive,
                                                                         db::EntityType type,
                                                                         Predicate const& predicate) override;
    int subscriptionCount() const;

private:
    struct Subscription {
        IdsFunction function;
        std::function<bool()> alive;
        db::EntityType type;
        Predicate predicate;
    };
    struct Shared {
        std::mutex mutex;
        QList<std::shared_ptr<Subscription>> subscriptions;
    };

    static void deliver(std::shared_ptr<Shared> const& shared, std::shared_ptr<IEntityService> const& service,
                        std::shared_ptr<vexo::common::AsyncTaskService> const& taskService, db::EntityType type,
                        QList<int> const& ids);

    std::weak_ptr<IEntityService> entityService_;
    std::shared_ptr<vexo::common::AsyncTaskService> taskService_;
    std::shared_ptr<Shared> shared_;
    int listenerId_ = 0;
};

} // namespace common
} // namespace vantor
