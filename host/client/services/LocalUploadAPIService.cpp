/*
 * Keeps the upload queue as rows of an UploadQueue table, one row per queued user id with a UTC
 * time stamp. The table is created if missing when the service is built, and again before each
 * queue(). uploadUsers() runs queue() in a task inside a transaction. getPendingUploads() reads
 * the rows back in insertion order.
 */
#include "host/client/services/LocalUploadAPIService.h"

#include "host/core/entity/Entities.h"
#include "host/core/services/IEntityService.h"
#include "host/core/services/TransactionLock.h"
#include "host/core/tasks/AsyncTaskService.h"

#include <QDateTime>

namespace vantor {
namespace common {

namespace {

void ensureTable(IEntityService& entities)
{
    entities.selectRows(QStringLiteral("CREATE TABLE IF NOT EXISTS UploadQueue (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                       "user_id INTEGER NOT NULL, queued_at TEXT)"));
}

} // namespace

LocalUploadAPIService::LocalUploadAPIService(std::shared_ptr<IEntityService> entityService,
                                             std::shared_ptr<vexo::common::AsyncTaskService> taskService)
    : entityService_(std::move(entityService)), taskService_(std::move(taskService))
{
    ensureTable(*entityService_);
}

// Ids with no stored user are skipped, and a repeated id is queued each time: {3, 3, 99} with only
// user 3 stored adds two rows and returns 2. All rows of one call share one time stamp.
int LocalUploadAPIService::queue(IEntityService& entities, QList<int> const& userIds)
{
    ensureTable(entities);
    int queued = 0;
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    for (int id : userIds) {
        if (!entities.getById(db::EntityType::User, id))
            continue;
        entities.selectRows(QStringLiteral("INSERT INTO UploadQueue (user_id, queued_at) VALUES (?, ?)"), {id, now});
        ++queued;
    }
    return queued;
}

std::shared_ptr<vexo::common::AsyncFunction<int>> LocalUploadAPIService::uploadUsers(QList<int> userIds)
{
    auto entities = entityService_;
    return taskService_->createFunction<int>(std::function<void(std::shared_ptr<vexo::common::AsyncFunction<int>>)>(
        [entities, userIds](std::shared_ptr<vexo::common::AsyncFunction<int>> function) {
            int queued = 0;
            {
                TransactionLock transaction(entities);
                queued = queue(*entities, userIds);
                // Reached only when queue() returns; if it throws, the lock leaves scope without
                // allowCommit.
                transaction.allowCommit();
            } // committed here: a failed commit throws before any result is given
            function->setResult(queued);
        }));
}

std::shared_ptr<vexo::common::AsyncFunction<QList<int>>> LocalUploadAPIService::getPendingUploads()
{
    auto entities = entityService_;
    return taskService_->createFunction<QList<int>>(
        std::function<void(std::shared_ptr<vexo::common::AsyncFunction<QList<int>>>)>(
            [entities](std::shared_ptr<vexo::common::AsyncFunction<QList<int>>> function) {
                QList<int> ids;
                // Ordering by the autoincrement id gives queue order, and a user queued twice
                // appears twice. There is no ensureTable here because the constructor made the
                // table.
                for (auto const& row : entities->selectRows(QStringLiteral("SELECT user_id FROM UploadQueue ORDER BY id")))
                    ids << row.value(0).toInt();
                function->setResult(ids);
            }));
}

} // namespace common
} // namespace vantor
