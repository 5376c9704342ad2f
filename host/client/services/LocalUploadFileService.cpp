/*
 * Stores files as rows of a StoredFile table keyed by the text form of a fresh QUuid, with the
 * given name as label and a UTC time stamp. The static store() and load() do the work in the
 * calling thread, and the three task calls wrap them. removeFile() also uses load() to test
 * presence. Since store() refuses empty content, empty bytes from load() are taken to mean there
 * is no such file.
 */
#include "host/client/services/LocalUploadFileService.h"

#include "host/core/services/IEntityService.h"
#include "host/core/tasks/AsyncTaskService.h"

#include <QDateTime>

#include <stdexcept>

namespace vantor {
namespace common {

namespace {

void ensureTable(IEntityService& entities)
{
    entities.selectRows(QStringLiteral("CREATE TABLE IF NOT EXISTS StoredFile (id TEXT PRIMARY KEY, label TEXT, "
                                       "content BLOB NOT NULL, stored_at TEXT)"));
}

// Keys use the 36-character form without braces; store, load and delete must all use this same
// form, or lookups miss.
QString key(QUuid const& id)
{
    return id.toString(QUuid::WithoutBraces);
}

} // namespace

LocalUploadFileService::LocalUploadFileService(std::shared_ptr<IEntityService> entityService,
                                               std::shared_ptr<vexo::common::AsyncTaskService> taskService)
    : entityService_(std::move(entityService)), taskService_(std::move(taskService))
{
    ensureTable(*entityService_);
}

QUuid LocalUploadFileService::store(IEntityService& entities, QByteArray const& content, QString const& fileName)
{
    if (content.isEmpty())
        throw std::invalid_argument("An empty file is not stored.");
    ensureTable(entities);
    const QUuid id = QUuid::createUuid();
    entities.selectRows(QStringLiteral("INSERT INTO StoredFile (id, label, content, stored_at) VALUES (?, ?, ?, ?)"),
                        {key(id), fileName, content, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)});
    return id;
}

QByteArray LocalUploadFileService::load(IEntityService& entities, QUuid const& fileId)
{
    // A null id returns empty before the table is touched, so downloadFile() fails for it and
    // removeFile() returns false.
    if (fileId.isNull())
        return QByteArray();
    ensureTable(entities);
    const auto rows = entities.selectRows(QStringLiteral("SELECT content FROM StoredFile WHERE id = ?"), {key(fileId)});
    // No matching row gives empty bytes; the id is the primary key, so at most one row comes back.
    return rows.isEmpty() ? QByteArray() : rows.first().value(0).toByteArray();
}

std::shared_ptr<vexo::common::AsyncFunction<QUuid>> LocalUploadFileService::uploadFile(QByteArray content,
                                                                                       QString fileName)
{
    auto entities = entityService_;
    return taskService_->createFunction<QUuid>(std::function<void(std::shared_ptr<vexo::common::AsyncFunction<QUuid>>)>(
        [entities, content, fileName](std::shared_ptr<vexo::common::AsyncFunction<QUuid>> function) {
            function->setResult(store(*entities, content, fileName));
        }));
}

std::shared_ptr<vexo::common::AsyncFunction<QByteArray>> LocalUploadFileService::downloadFile(QUuid fileId)
{
    auto entities = entityService_;
    return taskService_->createFunction<QByteArray>(
        std::function<void(std::shared_ptr<vexo::common::AsyncFunction<QByteArray>>)>(
            [entities, fileId](std::shared_ptr<vexo::common::AsyncFunction<QByteArray>> function) {
                const QByteArray content = load(*entities, fileId);
                // Absence, seen here as empty content, is turned into a failure that names the id.
                if (content.isEmpty())
                    throw std::runtime_error(
                        QStringLiteral("There is no file with the id %1.").arg(key(fileId)).toStdString());
                function->setResult(content);
            }));
}

std::shared_ptr<vexo::common::AsyncFunction<bool>> LocalUploadFileService::removeFile(QUuid fileId)
{
    auto entities = entityService_;
    return taskService_->createFunction<bool>(std::function<void(std::shared_ptr<vexo::common::AsyncFunction<bool>>)>(
        [entities, fileId](std::shared_ptr<vexo::common::AsyncFunction<bool>> function) {
            // Presence is checked by loading the content; only a present file is deleted, and the
            // result tells whether one was.
            const bool present = !load(*entities, fileId).isEmpty();
            if (present)
                entities->selectRows(QStringLiteral("DELETE FROM StoredFile WHERE id = ?"), {key(fileId)});
            function->setResult(present);
        }));
}

} // namespace common
} // namespace vantor
