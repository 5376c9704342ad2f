/*
 * Makes a SQLite database's next commit fail while reads go on: the constructor empties the
 * write-ahead log through a connection of its own, ignores SIGXFSZ, saves the process's file-size
 * limit and lowers its soft limit to 1024 bytes. lift() and the destructor put the saved limit
 * back, at most once, guarded by active_. integrity() and scalar() read through firstValues, which
 * opens a newly named connection for each query and removes it afterwards.
 */
#include "tests/host/support/DiskFull.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <csignal>
#include <stdexcept>

namespace vantor {
namespace testing {

namespace {

// Runs the query on a connection of its own and returns its rows' first values.
QVariantList firstValues(QString const& databasePath, QString const& sql)
{
    // A new name on each call keeps this connection apart from every other connection in Qt's
    // registry.
    const QString name = QStringLiteral("disk-full-") + QUuid::createUuid().toString();
    QVariantList values;
    {
        // Scoped so that db and query are gone before removeDatabase below; Qt expects no live
        // handle to a connection when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databasePath);
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        QSqlQuery query(db);
        if (!query.exec(sql))
            throw std::runtime_error(query.lastError().text().toStdString());
        while (query.next())
            values << query.value(0);
    }
    QSqlDatabase::removeDatabase(name);
    return values;
}

} // namespace

DiskFull::DiskFull(QString const& databasePath)
{
    // A TRUNCATE checkpoint writes the log into the main file and cuts the log to zero bytes, so
    // the next commit has to grow it.
    firstValues(databasePath, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    if (QFileInfo(databasePath + QStringLiteral("-wal")).size() > 0)
        throw std::runtime_error("The database's write-ahead log could not be emptied.");
    // By default, writing past the limit raises SIGXFSZ, which ends the process; ignored, the
    // write fails with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    if (getrlimit(RLIMIT_FSIZE, &saved_) != 0)
        throw std::runtime_error("getrlimit failed");
    rlimit limited = saved_;
    // Only the soft limit is lowered and the hard limit is kept, so the saved soft limit can be
    // set again later.
    limited.rlim_cur = 1024; // below the write-ahead log's first page
    if (setrlimit(RLIMIT_FSIZE, &limited) != 0)
        throw std::runtime_error("setrlimit failed");
    active_ = true;
}

DiskFull::~DiskFull()
{
    lift();
}

void DiskFull::lift()
{
    // Calling it a second time, or from the destructor after an explicit lift, does nothing.
    if (!active_)
        return;
    setrlimit(RLIMIT_FSIZE, &saved_);
    active_ = false;
}

QString DiskFull::integrity(QString const& databasePath)
{
    QStringList lines;
    for (auto const& value : firstValues(databasePath, QStringLiteral("PRAGMA integrity_check")))
        lines << value.toString();
    return lines.join(QLatin1Char('\n'));
}

QVariant DiskFull::scalar(QString const& databasePath, QString const& sql)
{
    const auto values = firstValues(databasePath, sql);
    // A query that returns no rows gives a null QVariant.
    return values.isEmpty() ? QVariant() : values.first();
}

} // namespace testing
} // namespace vantor
