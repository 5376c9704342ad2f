/*
 * Stores entities and relations in SQLite through Qt's SQL module. Each catalog entity class gets
 * a table of id plus one column per field, each relation class a table keyed by (first_id,
 * second_id), and a change_log table receives each change made through saveEntity. Statements run
 * through execute, which keeps prepared statements per SQL text. Writes run in frames opened by
 * beginTransaction: the outermost is BEGIN IMMEDIATE and inner ones are savepoints, and the
 * recursive mutex stays held until the matching commit or rollback. An identity map of weak
 * pointers hands out one instance per stored row, a rollback restores those instances, and after
 * the outermost commit the listeners receive the changed ids per type.
 */
#include "host/core/services/EntityService.h"

#include "host/core/entity/EntityCatalog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <sqlite3.h>

#include <stdexcept>

namespace vantor {
namespace common {

namespace {

// Catalog names are double-quoted, so names that clash with SQL keywords still work as table and
// column names.
QString quoted(const char* name)
{
    return QStringLiteral("\"%1\"").arg(QLatin1String(name));
}

// Int and Bool fields become INTEGER columns; every other type, including date-times, is stored as
// TEXT.
QString sqlType(int metaType)
{
    return (metaType == QMetaType::Int || metaType == QMetaType::Bool) ? QStringLiteral("INTEGER")
                                                                       : QStringLiteral("TEXT");
}

// For example, a stored 0 for a Bool field reads as false, and ISO text with milliseconds reads as
// a QDateTime. NULL gives an invalid QVariant, which is how an unset field reads.
QVariant fromStorage(QVariant const& stored, int metaType)
{
    if (stored.isNull())
        return QVariant();
    switch (metaType) {
    case QMetaType::Int:
        return stored.toInt();
    case QMetaType::Bool:
        return stored.toInt() != 0;
    case QMetaType::QDateTime:
        return QDateTime::fromString(stored.toString(), Qt::ISODateWithMs);
    default:
        return stored.toString();
    }
}

// Throws for a type the catalog does not know, so callers can use the returned reference without
// checking it.
db::EntityClassInfo const& entityInfo(db::EntityType type)
{
    auto info = db::EntityCatalog::entityClass(type);
    if (!info)
        throw std::invalid_argument(
            QStringLiteral("No entity class for the entity type %1.").arg(static_cast<int>(type)).toStdString());
    return *info;
}

db::RelationClassInfo const& relationInfo(db::RelationType type)
{
    auto info = db::EntityCatalog::relationClass(type);
    if (!info)
        throw std::invalid_argument(
            QStringLiteral("No relation class for the relation type %1.").arg(static_cast<int>(type)).toStdString());
    return *info;
}

// The SQLite object behind a Qt handle of the given type name; null for another driver's.
template <typename T>
T* sqliteHandle(QVariant const& handle, const char* typeName)
{
    // The QVariant holds a pointer to the SQLite object; the type-name check makes sure it is the
    // expected one before it is cast.
    if (!handle.isValid() || qstrcmp(handle.typeName(), typeName) != 0)
        return nullptr;
    return *static_cast<T* const*>(handle.constData());
}

const char* transactionLost = "Database error: the database ended the transaction after an earlier error; "
                              "nothing of it was stored.";

// id comes first, so field i is at column i + 1 in materialize and in the rollback re-read.
QString selectColumns(db::EntityClassInfo const& info)
{
    QStringList columns{QStringLiteral("id")};
    for (auto const& field : *info.fields)
        columns << quoted(field.name);
    return columns.join(QStringLiteral(", "));
}

} // namespace

IEntityService::~IEntityService() = default;

std::shared_ptr<EntityService> EntityService::open(QString const& path)
{
    return std::make_shared<EntityService>(path);
}

QString EntityService::databasePathSetting()
{
    QSettings settings;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return settings.value(QStringLiteral("Database/Path"), QDir(folder).filePath(QStringLiteral("vantor.sqlite")))
        .toString();
}

bool EntityService::companyAdminQuerySetting()
{
    // Database/CompanyAdminQuery defaults to false when the setting is absent.
    return QSettings().value(QStringLiteral("Database/CompanyAdminQuery"), false).toBool();
}

EntityService::EntityService(QString const& path)
    : path_(path), connectionName_(QStringLiteral("vantor-entities-") + QUuid::createUuid().toString())
{
    // ":memory:" names no file, so there is no folder to create.
    if (path != QLatin1String(":memory:")) {
        QFileInfo info(path);
        QDir().mkpath(info.absolutePath());
    }
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db_.setDatabaseName(path);
    // A locked database is retried for up to 5000 ms before a statement fails as busy.
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db_.open())
        throw std::runtime_error(
            QStringLiteral("Cannot open the database %1: %2").arg(path, db_.lastError().text()).toStdString());
    try {
        createSchema();
    } catch (std::exception const& e) {
        // A file that is no database (or a damaged one) fails here, at its first statement.
        const QString reason = QString::fromUtf8(e.what());
        // The kept statements and the handle are released before removeDatabase, which Qt expects
        // to be called only once nothing still uses the connection.
        statements_.clear();
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName_);
        throw std::runtime_error(QStringLiteral("Cannot open the database %1: %2").arg(path, reason).toStdString());
    }
}

EntityService::~EntityService()
{
    // The teardown follows the same order as the failure path in the constructor.
    statements_.clear();
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

bool EntityService::close(QString* error)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!db_.isOpen())
        return true;
    // Closing is refused while any frame is open, since that would end a transaction that a caller
    // still holds.
    if (!frames_.isEmpty()) {
        if (error)
            *error = QStringLiteral("a transaction is still open");
        return false;
    }
    bool ok = true;
    statements_.clear();
    if (path_ != QLatin1String(":memory:")) {
        QSqlQuery checkpoint(db_);
        // TRUNCATE: every page goes back into the file and the log is emptied. Its one
        // row: busy (1 when a reader kept it from ending), log pages, pages written back.
        if (!checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) || !checkpoint.next() ||
            checkpoint.value(0).toInt() != 0) {
            ok = false;
            if (error)
                *error = checkpoint.lastError().isValid() ? checkpoint.lastError().text()
                                                          : QStringLiteral("the database is busy");
        }
        // The checkpoint statement is released before the connection closes.
        checkpoint.finish();
    }
    // The connection is closed even when the checkpoint fails; the return value only reports the
    // failure.
    db_.close();
    return ok;
}

bool EntityService::isClosed() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return !db_.isOpen();
}

void EntityService::createSchema()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Write-ahead logging applies only to file databases.
    if (path_ != QLatin1String(":memory:"))
        execute(QStringLiteral("PRAGMA journal_mode=WAL"), {});
    for (auto const& info : db::EntityCatalog::entityClasses()) {
        QStringList columns{QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT")};
        for (auto const& field : *info.fields)
            columns << quoted(field.name) + QLatin1Char(' ') + sqlType(field.metaType);
        // Running on every open is harmless because of IF NOT EXISTS, and the call below then
        // brings an older table up to the catalog.
        execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(quoted(info.typeName), columns.join(", ")), {});
        addMissingColumns(info.typeName, *info.fields);
    }
    for (auto const& info : db::EntityCatalog::relationClasses()) {
        QStringList columns{QStringLiteral("first_id INTEGER NOT NULL"), QStringLiteral("second_id INTEGER NOT NULL")};
        for (auto const& field : *info.fields)
            columns << quoted(field.name) + QLatin1Char(' ') + sqlType(field.metaType);
        // The key allows one row per pair of ends, which link's INSERT OR REPLACE relies on to
        // overwrite a link's fields.
        columns << QStringLiteral("PRIMARY KEY (first_id, second_id)");
        execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(quoted(info.typeName), columns.join(", ")), {});
        addMissingColumns(info.typeName, *info.fields);
        // Lookups by first_id use the primary key; this index serves lookups by second_id, such as
        // getRelated from the second end and deletes of an entity's links.
        execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (second_id)")
                    .arg(quoted((QByteArray(info.typeName) + "_second").constData()), quoted(info.typeName)),
                {});
    }
    execute(QStringLiteral("CREATE TABLE IF NOT EXISTS change_log (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "entity_type INTEGER, entity_id INTEGER, operation TEXT, changed_by TEXT, changed_at TEXT)"),
            {});
}

void EntityService::addMissingColumns(const char* table, db::FieldList const& fields)
{
    // A file made by an older host lacks the fields added since: they are added empty
    // (NULL reads as an unset field), and the rows keep their data.
    QSet<QString> present;
    for (auto const& row : execute(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)), {}))
        present.insert(row.value(1).toString());
    for (auto const& field : fields)
        if (!present.contains(QLatin1String(field.name)))
            execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                        .arg(quoted(table), quoted(field.name), sqlType(field.metaType)),
                    {});
}

QList<IEntityService::Row> EntityService::execute(QString const& sql, QVariantList const& binds, QVariant* lastInsertId,
                                                  int* rowsAffected)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!db_.isOpen())
        throw std::runtime_error("Database error: the database is closed.");
    // Statements are prepared once per text and kept: preparing costs more than most
    // of the small look-ups themselves.
    auto statement = statements_.find(sql);
    if (statement == statements_.end()) {
        // When the cache is full it is emptied completely rather than trimmed, and the statement
        // is then prepared afresh.
        if (statements_.size() >= maxKeptStatements)
            statements_.clear();
        QSqlQuery prepared(db_);
        prepared.setForwardOnly(true);
        if (!prepared.prepare(sql))
            throw std::runtime_error(
                QStringLiteral("Database error: %1").arg(prepared.lastError().text()).toStdString());
        statement = statements_.insert(sql, prepared);
    }
    // The copy works on the same prepared statement that is kept in statements_.
    QSqlQuery query = *statement;
    // Inside a transaction the database ended itself, a write would be stored on its
    // own at once: it fails like the rest of the transaction.
    if (!frames_.isEmpty() && !transactionActive()) {
        auto* prepared = sqliteHandle<sqlite3_stmt>(query.result()->handle(), "sqlite3_stmt*");
        // Read-only statements are still allowed, so rollbackTransaction can re-read rows after
        // the database has ended the transaction itself.
        if (!prepared || !sqlite3_stmt_readonly(prepared))
            throw std::runtime_error(transactionLost);
    }
    for (int i = 0; i < binds.size(); ++i)
        query.bindValue(i, binds[i]);
    if (!query.exec()) {
        const QString error = query.lastError().text();
        query.finish();
        // The failed statement is dropped from the cache, so the next call with this text prepares
        // it again.
        statements_.remove(sql);
        throw std::runtime_error(QStringLiteral("Database error: %1").arg(error).toStdString());
    }
    QList<Row> rows;
    const int columns = query.record().count();
    while (query.next()) {
        Row row(columns);
        for (int i = 0; i < columns; ++i)
            row[i] = query.value(i);
        rows << row;
    }
    if (lastInsertId)
        *lastInsertId = query.lastInsertId();
    if (rowsAffected)
        *rowsAffected = query.numRowsAffected();
    // Resets the statement: a kept one must hold no read transaction open.
    query.finish();
    return rows;
}

QList<IEntityService::Row> EntityService::selectRows(QString const& sql, QVariantList const& binds)
{
    return execute(sql, binds);
}

db::EntityPtr EntityService::materialize(db::EntityType type, Row const& row)
{
    const int id = row.value(0).toInt();
    const auto key = qMakePair(static_cast<int>(type), id);
    // A live instance is returned as it is: the row's values are not applied, so edits that have
    // not been saved stay on it.
    if (auto live = identity_.value(key).lock())
        return live;
    auto const& info = entityInfo(type);
    auto entity = info.create();
    QVector<QVariant> values(int(info.fields->size()));
    for (int i = 0; i < values.size(); ++i)
        values[i] = fromStorage(row.value(i + 1), (*info.fields)[i].metaType);
    entity->setId(id);
    entity->assignFieldValues(values);
    entity->attach(std::static_pointer_cast<IEntityService>(shared_from_this()));
    // Only a weak reference is kept, so the entry stops resolving once every holder has dropped
    // the instance.
    identity_.insert(key, entity);
    return entity;
}

QList<db::EntityPtr> EntityService::load(db::EntityType type, QString const& where, QVariantList const& binds, int limit)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // "SELECT <columns> FROM <table> WHERE ", made once per type.
    auto prefix = selectPrefixes_.constFind(int(type));
    if (prefix == selectPrefixes_.constEnd()) {
        auto const& info = entityInfo(type);
        prefix = selectPrefixes_.insert(
            int(type), QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(selectColumns(info), quoted(info.typeName)));
    }
    // Rows come ordered by id. A negative limit means no limit, and getOne and getById pass 1.
    QString sql = prefix.value() + where + QLatin1String(" ORDER BY id");
    if (limit >= 0)
        sql += QLatin1String(" LIMIT ") + QString::number(limit);
    QList<db::EntityPtr> entities;
    for (auto const& row : execute(sql, binds))
        entities << materialize(type, row);
    return entities;
}

QList<db::EntityPtr> EntityService::getAll(db::EntityType type, EntityQueryMethod)
{
    // "1" is an always-true condition, so the shared prefix ending in WHERE still forms valid SQL.
    return load(type, QStringLiteral("1"), {});
}

QList<db::EntityPtr> EntityService::getMany(db::EntityType type, Predicate const& predicate, EntityQueryMethod)
{
    QVariantList binds;
    // The predicate appends its bound values to binds in the order of its placeholders.
    const QString where = predicate.toSqlCondition(type, binds);
    return load(type, where, binds);
}

db::EntityPtr EntityService::getOne(db::EntityType type, Predicate const& predicate, EntityQueryMethod)
{
    QVariantList binds;
    const QString where = predicate.toSqlCondition(type, binds);
    auto entities = load(type, where, binds, 1);
    return entities.isEmpty() ? nullptr : entities.first();
}

db::EntityPtr EntityService::getById(db::EntityType type, int id, EntityQueryMethod method)
{
    // Ids of 0 or below are temporary and never name a stored row.
    if (id <= 0)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Any other method always runs the query. materialize still hands back the live instance when
    // one exists, but the query means a row that is gone gives null.
    if (method == EntityQueryMethod::Cache) {
        if (auto live = identity_.value(qMakePair(static_cast<int>(type), id)).lock())
            return live;
    }
    auto entities = load(type, QStringLiteral("id = ?"), {id}, 1);
    return entities.isEmpty() ? nullptr : entities.first();
}

db::EntityPtr EntityService::create(db::EntityType type)
{
    auto entity = db::EntityCatalog::createEntity(type);
    if (!entity)
        return nullptr;
    // Temporary ids count down and are distinct within this service, which lets DataSaver map each
    // one to the id it is stored under.
    entity->setId(nextTemporaryId_--);
    entity->attach(std::static_pointer_cast<IEntityService>(shared_from_this()));
    return entity;
}

bool EntityService::exists(db::EntityType type, int id)
{
    auto const& info = entityInfo(type);
    return !execute(QStringLiteral("SELECT 1 FROM %1 WHERE id = ?").arg(quoted(info.typeName)), {id}).isEmpty();
}

void EntityService::recordChange(db::EntityType type, int id, QString const& operation)
{
    QString by;
    bool silent = false;
    // Tags are kept per thread, and the most recently pushed one supplies the user name and the
    // silent flag.
    auto tags = signalTags_.value(QThread::currentThreadId());
    if (!tags.isEmpty()) {
        by = tags.last().first;
        silent = tags.last().second;
    }
    execute(QStringLiteral("INSERT INTO change_log (entity_type, entity_id, operation, changed_by, changed_at) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {static_cast<int>(type), id, operation, by, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)});
    // Every change is written to change_log, but deletions and silent changes are not reported to
    // the listeners. Changes go into the innermost frame.
    if (!silent && operation != QLatin1String("delete"))
        frames_.last().changed[type] << id;
}

void EntityService::saveEntity(db::EntityPtr const& entity)
{
    if (!entity)
        return;
    const db::EntityType type = entity->getEntityType();
    auto const& info = entityInfo(type);
    // The write gets its own frame, which is a savepoint when the caller already holds a
    // transaction.
    beginTransaction();
    try {
        db::EntityPtr target = entity;
        if (entity->isDeleted()) {
            // A deleted entity that was never stored has no row, so nothing is done for it.
            if (!entity->isNew()) {
                const int id = entity->getId();
                execute(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(quoted(info.typeName)), {id});
                // The entity's rows are removed from every relation table that has its type at
                // either end.
                for (auto const& rel : db::EntityCatalog::relationClasses()) {
                    if (rel.firstType == type)
                        execute(QStringLiteral("DELETE FROM %1 WHERE first_id = ?").arg(quoted(rel.typeName)), {id});
                    if (rel.secondType == type)
                        execute(QStringLiteral("DELETE FROM %1 WHERE second_id = ?").arg(quoted(rel.typeName)), {id});
                }
                identity_.remove(qMakePair(static_cast<int>(type), id));
                // The entity is recorded so that a rollback can re-read its row and clear its
                // deleted flag.
                frames_.last().stored << entity;
                recordChange(type, id, QStringLiteral("delete"));
            }
        } else {
            QVariantList values;
            // Values follow the catalog's field order, which matches the column order used in the
            // INSERT and UPDATE below.
            for (auto const& value : entity->fieldValues())
                values << Predicate::toStorage(value);
            if (entity->isNew()) {
                QStringList columns, marks;
                for (auto const& field : *info.fields) {
                    columns << quoted(field.name);
                    marks << QStringLiteral("?");
                }
                QVariant id;
                // A type with no fields is inserted with DEFAULT VALUES, since an empty column
                // list is not valid SQL.
                const QString sql = columns.isEmpty()
                                        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(info.typeName))
                                        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                              .arg(quoted(info.typeName), columns.join(", "), marks.join(", "));
                execute(sql, values, &id);
                // The stored id replaces the temporary one on the same instance.
                entity->setId(id.toInt());
                entity->attach(std::static_pointer_cast<IEntityService>(shared_from_this()));
                identity_.insert(qMakePair(static_cast<int>(type), id.toInt()), entity);
                // The entity is recorded so that a rollback removes it from the identity map and
                // gives it a fresh temporary id.
                frames_.last().inserted << entity;
                recordChange(type, id.toInt(), QStringLiteral("insert"));
            } else {
                const int id = entity->getId();
                const auto key = qMakePair(static_cast<int>(type), id);
                auto live = identity_.value(key).lock();
                // When another instance of the row is live, that one takes the values and stays
                // the only instance the map hands out.
                if (live && live != entity) {
                    // A copy of the entity (read from a change set): the one instance takes its values.
                    live->assignFieldValues(entity->fieldValues());
                    target = live;
                } else if (!live) {
                    entity->attach(std::static_pointer_cast<IEntityService>(shared_from_this()));
                    identity_.insert(key, entity);
                }
                QStringList sets;
                for (auto const& field : *info.fields)
                    sets << quoted(field.name) + QStringLiteral(" = ?");
                int affected = 0;
                // With no fields there is nothing to set, so the row's existence stands in for an
                // affected row.
                if (!sets.isEmpty()) {
                    values << id;
                    execute(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(quoted(info.typeName), sets.join(", ")),
                            values, nullptr, &affected);
                } else if (exists(type, id)) {
                    affected = 1;
                }
                // A stored id whose row is gone fails here, and the catch below rolls back this
                // frame.
                if (affected == 0)
                    throw std::runtime_error(QStringLiteral("There is no %1 with the id %2.")
                                                 .arg(QLatin1String(info.typeName))
                                                 .arg(id)
                                                 .toStdString());
                // target is the instance a rollback must restore, which is the live one when a
                // copy was saved.
                frames_.last().stored << target;
                recordChange(type, id, QStringLiteral("update"));
            }
            // The pending links are read from the instance that was passed in, even when its
            // values went to a live copy.
            storeLinks(entity);
        }
    } catch (...) {
        rollbackTransaction();
        throw;
    }
    commitTransaction();
}

void EntityService::storeLinks(db::EntityPtr const& entity)
{
    for (auto const& link : entity->takePendingLinks()) {
        auto const& info = relationInfo(link.type);
        const int id = entity->getId();
        // A link with no other end removes every row of this relation on this entity's side.
        if (!link.other) {
            execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                        .arg(quoted(info.typeName), link.thisIsFirst ? QStringLiteral("first_id") : QStringLiteral("second_id")),
                    {id});
            continue;
        }
        // The other end needs a stored id, since a temporary id cannot be written into the
        // relation table.
        if (link.other->isNew())
            throw std::runtime_error("A link refers to an entity that is not stored yet.");
        const int otherId = link.other->getId();
        if (link.thisIsFirst)
            this->link(link.type, id, otherId, link.relation.get());
        else
            this->link(link.type, otherId, id, link.relation.get());
    }
}

QList<IEntityService::RelatedRow> EntityService::getRelated(db::RelationType type, db::EntityType fromType, int fromId,
                                                            bool fromIsFirst, EntityQueryMethod method)
{
    auto const& info = relationInfo(type);
    // The given type must match the chosen end of the relation, otherwise the query would read the
    // wrong column.
    if ((fromIsFirst ? info.firstType : info.secondType) != fromType)
        throw std::invalid_argument("The entity is not an end of this relation.");
    if (fromId <= 0)
        return {}; // not stored yet: its links are still pending on the entity
    const db::EntityType otherType = fromIsFirst ? info.secondType : info.firstType;
    QStringList columns{fromIsFirst ? QStringLiteral("second_id") : QStringLiteral("first_id")};
    for (auto const& field : *info.fields)
        columns << quoted(field.name);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // ORDER BY 1 sorts by the other end's id, so results come in a stable order.
    const auto rows = execute(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY 1")
                                  .arg(columns.join(", "), quoted(info.typeName),
                                       fromIsFirst ? QStringLiteral("first_id") : QStringLiteral("second_id")),
                              {fromId});
    QList<RelatedRow> related;
    for (auto const& row : rows) {
        // A row whose other entity no longer exists is skipped.
        auto other = getById(otherType, row.value(0).toInt(), method);
        if (!other)
            continue;
        auto relation = info.create();
        for (int i = 0; i < int(info.fields->size()); ++i)
            relation->setFieldValue(i, fromStorage(row.value(i + 1), (*info.fields)[i].metaType));
        related << qMakePair(other, relation);
    }
    return related;
}

void EntityService::link(db::RelationType type, int firstId, int secondId, db::Relation const* values)
{
    auto const& info = relationInfo(type);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Both ends must exist as rows, so a link can never point at a missing or temporary id.
    if (!exists(info.firstType, firstId) || !exists(info.secondType, secondId))
        throw std::runtime_error(QStringLiteral("A %1 link refers to an entity that does not exist.")
                                     .arg(QLatin1String(info.typeName))
                                     .toStdString());
    // With uniqueFirst, a first end keeps at most one link. For example, linking (3, 8) after (3,
    // 5) removes (3, 5) first.
    if (info.uniqueFirst)
        execute(QStringLiteral("DELETE FROM %1 WHERE first_id = ?").arg(quoted(info.typeName)), {firstId});
    if (info.uniqueSecond)
        execute(QStringLiteral("DELETE FROM %1 WHERE second_id = ?").arg(quoted(info.typeName)), {secondId});
    QStringList columns{QStringLiteral("first_id"), QStringLiteral("second_id")};
    QStringList marks{QStringLiteral("?"), QStringLiteral("?")};
    QVariantList binds{firstId, secondId};
    for (int i = 0; i < int(info.fields->size()); ++i) {
        columns << quoted((*info.fields)[i].name);
        marks << QStringLiteral("?");
        // Without a relation object, each field is bound as NULL.
        binds << Predicate::toStorage(values ? values->fieldValue(i) : QVariant());
    }
    execute(QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                .arg(quoted(info.typeName), columns.join(", "), marks.join(", ")),
            binds);
}

void EntityService::unlink(db::RelationType type, int firstId, int secondId)
{
    auto const& info = relationInfo(type);
    // Deleting a pair that is not linked affects no rows and is not an error.
    execute(QStringLiteral("DELETE FROM %1 WHERE first_id = ? AND second_id = ?").arg(quoted(info.typeName)),
            {firstId, secondId});
}

void EntityService::beginTransaction()
{
    // The recursive mutex lets the same thread nest frames. Each begin locks it once, and the
    // matching commit or rollback unlocks it once.
    mutex_.lock(); // held until the transaction ends
    try {
        if (frames_.isEmpty())
            execute(QStringLiteral("BEGIN IMMEDIATE"), {});
        else if (!transactionActive()) // a savepoint would begin a transaction of its own
            throw std::runtime_error(transactionLost);
        else
            execute(QStringLiteral("SAVEPOINT sp%1").arg(frames_.size()), {});
    } catch (...) {
        mutex_.unlock();
        throw;
    }
    frames_.append(Frame());
}

void EntityService::commitTransaction()
{
    if (frames_.isEmpty())
        throw std::logic_error("No transaction to commit.");
    // The frame is removed first, so frames_.size() gives the same savepoint name that begin used.
    Frame frame = frames_.takeLast();
    QMap<db::EntityType, QList<int>> changed;
    try {
        if (frames_.isEmpty()) {
            execute(QStringLiteral("COMMIT"), {});
            // Changes are reported only from the outermost commit; an inner commit passes its
            // records to the parent frame.
            changed = frame.changed;
        } else {
            execute(QStringLiteral("RELEASE SAVEPOINT sp%1").arg(frames_.size()), {});
            Frame& parent = frames_.last();
            parent.stored << frame.stored;
            parent.inserted << frame.inserted;
            for (auto it = frame.changed.cbegin(); it != frame.changed.cend(); ++it)
                parent.changed[it.key()] << it.value();
        }
    } catch (...) {
        // The frame is put back so that rollbackTransaction takes it off again and undoes its
        // records.
        frames_.append(frame);
        rollbackTransaction(); // also ends the lock taken by beginTransaction
        throw;
    }
    const bool outermost = frames_.isEmpty();
    // The lock is released before the listeners run, so a listener may itself use the service, and
    // other threads are not kept waiting.
    mutex_.unlock();
    if (outermost)
        finishOutermost(changed);
}

void EntityService::rollbackTransaction()
{
    // The guard adds one more lock level for this scope; the explicit unlock at the end releases
    // the level taken by beginTransaction.
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (frames_.isEmpty())
        throw std::logic_error("No transaction to roll back.");
    Frame frame = frames_.takeLast();
    // After some failures (a full disk, an I/O error, no memory; also of the COMMIT)
    // the database has rolled the whole transaction back itself: nothing is left to
    // undo, and the failure that ended it is what the caller reports. After others
    // (a busy database) the transaction is still open and is rolled back here.
    if (transactionActive()) {
        try {
            if (frames_.isEmpty()) {
                execute(QStringLiteral("ROLLBACK"), {});
            } else {
                execute(QStringLiteral("ROLLBACK TO SAVEPOINT sp%1").arg(frames_.size()), {});
                execute(QStringLiteral("RELEASE SAVEPOINT sp%1").arg(frames_.size()), {});
            }
        } catch (std::exception const& e) {
            // A failed rollback is only logged. The instances below are still restored, and the
            // caller's original exception stays the one reported.
            qWarning("Rolling back failed: %s", e.what());
        }
    }
    // The loaded instances must not keep what the database no longer holds.
    for (auto const& entity : frame.inserted) {
        // These rows no longer exist, so the instances lose their stored ids and count as new
        // again.
        identity_.remove(qMakePair(static_cast<int>(entity->getEntityType()), entity->getId()));
        entity->setId(nextTemporaryId_--);
    }
    // Instances that were updated or deleted are re-read from the database. For example, an entity
    // deleted and then rolled back has its row again, so it takes that row's values and loses its
    // deleted flag.
    for (auto const& entity : frame.stored) {
        auto const& info = entityInfo(entity->getEntityType());
        const int id = entity->getId();
        if (id <= 0)
            continue;
        const auto rows = execute(
            QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(selectColumns(info), quoted(info.typeName)), {id});
        if (rows.isEmpty())
            continue;
        QVector<QVariant> values(int(info.fields->size()));
        for (int i = 0; i < values.size(); ++i)
            values[i] = fromStorage(rows.first().value(i + 1), (*info.fields)[i].metaType);
        entity->assignFieldValues(values);
        entity->setDeleted(false);
        identity_.insert(qMakePair(static_cast<int>(entity->getEntityType()), id), entity);
    }
    mutex_.unlock(); // the lock taken by beginTransaction
}

bool EntityService::transactionActive() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!db_.isOpen() || !db_.driver())
        return false;
    auto* connection = sqliteHandle<sqlite3>(db_.driver()->handle(), "sqlite3*");
    // Another driver's connection cannot tell: taken for open.
    return !connection || sqlite3_get_autocommit(connection) == 0;
}

int EntityService::transactionDepth() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return frames_.size();
}

void EntityService::finishOutermost(QMap<db::EntityType, QList<int>> changed)
{
    // When nothing was reported, no listener is called.
    if (changed.isEmpty())
        return;
    QList<ChangeListener> listeners;
    {
        std::lock_guard<std::mutex> lock(listenersMutex_);
        // The listeners are copied out under their own mutex, so a listener can add or remove
        // listeners while being called.
        listeners = listeners_.values();
    }
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        QList<int> ids;
        // Duplicate ids are dropped while the first order is kept. For example, 5, 3, 5 becomes 5,
        // 3.
        for (int id : it.value())
            if (!ids.contains(id))
                ids << id;
        for (auto const& listener : listeners)
            listener(it.key(), ids);
    }
}

void EntityService::pushSignalTag(QString const& userName, bool silent)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Tags form a stack per thread, so nested pushes and pops pair up.
    signalTags_[QThread::currentThreadId()].append(qMakePair(userName, silent));
}

void EntityService::popSignalTag()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = signalTags_.find(QThread::currentThreadId());
    if (it == signalTags_.end())
        return;
    if (!it->isEmpty())
        it->removeLast();
    // A thread's entry is removed once its stack is empty, so the map does not grow with finished
    // threads.
    if (it->isEmpty())
        signalTags_.erase(it);
}

int EntityService::addChangeListener(ChangeListener listener)
{
    std::lock_guard<std::mutex> lock(listenersMutex_);
    // Ids increase and are never reused, so removing one listener cannot remove another.
    const int id = nextListenerId_++;
    listeners_.insert(id, std::move(listener));
    return id;
}

void EntityService::removeChangeListener(int id)
{
    std::lock_guard<std::mutex> lock(listenersMutex_);
    listeners_.remove(id);
}

int EntityService::insertEvents(QList<std::tuple<int, int, int, QDateTime>> const& events)
{
    beginTransaction();
    QVariant id;
    try {
        // The events are inserted with a query of their own rather than through execute. They add
        // no change_log rows, no identity-map entries and no listener reports.
        QSqlQuery query(db_);
        query.prepare(QStringLiteral("INSERT INTO \"Event\" (\"Code\", \"UserId\", \"ReaderId\", \"Time\") VALUES (?, ?, ?, ?)"));
        for (auto const& event : events) {
            query.addBindValue(std::get<0>(event));
            query.addBindValue(std::get<1>(event));
            query.addBindValue(std::get<2>(event));
            query.addBindValue(std::get<3>(event).toString(Qt::ISODateWithMs));
            if (!query.exec())
                throw std::runtime_error(QStringLiteral("Database error: %1").arg(query.lastError().text()).toStdString());
            id = query.lastInsertId();
        }
    } catch (...) {
        rollbackTransaction();
        throw;
    }
    commitTransaction();
    // The result is the id of the last row inserted. An empty list leaves the QVariant invalid,
    // which gives 0.
    return id.toInt();
}

} // namespace common
} // namespace vantor
