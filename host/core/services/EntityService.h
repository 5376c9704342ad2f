#pragma once

#include "host/core/services/IEntityService.h"

#include <QHash>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <atomic>
#include <mutex>

namespace vantor {
namespace common {

// The entity service on a SQLite database (Qt SQL). One connection, used by every
// thread under one recursive lock; a transaction holds that lock until it ends.
// Entities live once per service (weakly held identity map); a rolled-back
// transaction reloads the entities it stored and makes those it inserted new again.
class EntityService : public IEntityService
{
public:
    // Opens (creating when needed) the database file; ":memory:" for a private
    // in-memory database. Throws std::runtime_error when it cannot be opened.
    static std::shared_ptr<EntityService> open(QString const& path);
    // The database path setting: "Database/Path" in the default QSettings, defaulting
    // to "vantor.sqlite" in the application's data folder.
    static QString databasePathSetting();
    // The company-administration setting: "Database/CompanyAdminQuery" (bool) in the
    // default QSettings, default false. The host programs apply it with
    // setUsesCompanyAdminQuery when they open their database.
    static bool companyAdminQuerySetting();

    explicit EntityService(QString const& path);
    ~EntityService() override;

    // Ends the connection at a stop: writes the write-ahead log back into the database
    // file (so the file alone holds everything) and closes the file. Later calls fail
    // with an error. False with the reason when the log could not be written back.
    bool close(QString* error = nullptr);
    bool isClosed() const;

    QString databasePath() const { return path_; }

    // The typed forms of the queries (getAll<E>, getMany<E>, ...).
    using IEntityService::create;
    using IEntityService::getAll;
    using IEntityService::getById;
    using IEntityService::getMany;
    using IEntityService::getOne;

    QList<db::EntityPtr> getAll(db::EntityType type, EntityQueryMethod method = EntityQueryMethod::Database) override;
    QList<db::EntityPtr> getMany(db::EntityType type, Predicate const& predicate,
                                 EntityQueryMethod method = EntityQueryMethod::Database) override;
    db::EntityPtr getOne(db::EntityType type, Predicate const& predicate,
                         EntityQueryMethod method = EntityQueryMethod::Database) override;
    db::EntityPtr getById(db::EntityType type, int id, EntityQueryMethod method = EntityQueryMethod::Database) override;
    db::EntityPtr create(db::EntityType type) override;
    // Whether administrators act for companies through the company-admin query
    // (AdminGroupQuery: a group that manages no company acts for every company);
    // false until switched on.
    bool usesCompanyAdminQuery() const override { return usesCompanyAdminQuery_.load(); }
    void setUsesCompanyAdminQuery(bool on) { usesCompanyAdminQuery_.store(on); }

    void saveEntity(db::EntityPtr const& entity) override;
    QList<RelatedRow> getRelated(db::RelationType type, db::EntityType fromType, int fromId, bool fromIsFirst,
                                 EntityQueryMethod method = EntityQueryMethod::Database) override;
    void link(db::RelationType type, int firstId, int secondId, db::Relation const* values) override;
    void unlink(db::RelationType type, int firstId, int secondId) override;

    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;

    void pushSignalTag(QString const& userName, bool silent) override;
    void popSignalTag() override;

    QList<Row> selectRows(QString const& sql, QVariantList const& binds = QVariantList()) override;

    int addChangeListener(ChangeListener listener) override;
    void removeChangeListener(int id) override;

    // Inserts many events in one transaction (host program, tests, benchmarks);
    // returns the id of the last one. Each row: code, user id, reader id, time.
    int insertEvents(QList<std::tuple<int, int, int, QDateTime>> const& events);
    int transactionDepth() const;
    // Whether the connection is inside a transaction; false also once the database
    // has ended one itself after a failure.
    bool transactionActive() const;

private:
    struct Frame {
        QList<db::EntityPtr> stored;   // existing entities updated or deleted
        QList<db::EntityPtr> inserted; // entities that got their id here
        QMap<db::EntityType, QList<int>> changed;
    };

    void createSchema();
    void addMissingColumns(const char* table, db::FieldList const& fields);
    QList<Row> execute(QString const& sql, QVariantList const& binds, QVariant* lastInsertId = nullptr,
                       int* rowsAffected = nullptr);
    QList<db::EntityPtr> load(db::EntityType type, QString const& where, QVariantList const& binds, int limit = -1);
    db::EntityPtr materialize(db::EntityType type, Row const& row);
    void storeLinks(db::EntityPtr const& entity);
    void recordChange(db::EntityType type, int id, QString const& operation);
    void finishOutermost(QMap<db::EntityType, QList<int>> changed);
    bool exists(db::EntityType type, int id);

    QString path_;
    QString connectionName_;
    QSqlDatabase db_;
    mutable std::recursive_mutex mutex_;
    static const int maxKeptStatements = 512;
    QHash<QString, QSqlQuery> statements_; // prepared statements by SQL text
    QHash<int, QString> selectPrefixes_;   // the start of load()'s query, by entity type
    QHash<QPair<int, int>, std::weak_ptr<db::Entity>> identity_;
    QList<Frame> frames_;
    std::atomic<int> nextTemporaryId_{-1};
    std::atomic<bool> usesCompanyAdminQuery_{false};
    QHash<Qt::HANDLE, QList<QPair<QString, bool>>> signalTags_;
    std::mutex listenersMutex_;
    QMap<int, ChangeListener> listeners_;
    int nextListenerId_ = 1;
};

} // namespace common
} // namespace vantor
