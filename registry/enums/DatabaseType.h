#pragma once

// `vantor::common::DatabaseType`: The kind of database the host runs on.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

#define VANTOR_COMMON_DATABASETYPE_ROWS(ROW) \
    ROW(SQLite3, 0)                          \
    ROW(PostgreSQL, 1)                       \
    ROW(Server, 2)                           \
    ROW(Empty, 3)                            \
    ROW(MSSQL, 4)

VANTOR_COMMON_SHARED_ENUM(DatabaseType, VANTOR_COMMON_DATABASETYPE_ROWS, false)
