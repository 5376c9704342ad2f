#pragma once

#include <QString>
#include <QVariant>

#include <sys/resource.h>

namespace vantor {
namespace testing {

// A database file that cannot grow, for the scope: the process may write no file
// past a few bytes (RLIMIT_FSIZE, with SIGXFSZ ignored so a write past it fails with
// EFBIG instead of ending the process). The database's write-ahead log is emptied
// first, so the next commit has to grow it and fails; reads go on. The limit is
// lifted when the object ends (or with lift()).
class DiskFull
{
public:
    // path: the SQLite file of the host (its "-wal" beside it is emptied).
    explicit DiskFull(QString const& databasePath);
    ~DiskFull();
    DiskFull(DiskFull const&) = delete;
    DiskFull& operator=(DiskFull const&) = delete;

    void lift();

    // "ok" for an intact database, else SQLite's report; read on a connection of its own.
    static QString integrity(QString const& databasePath);
    // The single value of a query, read on a connection of its own.
    static QVariant scalar(QString const& databasePath, QString const& sql);

private:
    rlimit saved_{};
    bool active_ = false;
};

} // namespace testing
} // namespace vantor
