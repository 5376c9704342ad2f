#pragma once

// Registers every host database column type in DTOSerializers under its fully
// qualified name: the records (top-level and nested) with DbRecordHandlers, the
// enumerations with DbEnumHandlers. Generated from the host's one table of
// column types, so the list cannot drift from the types.
//
// Registration classes follow the mechanism's naming: a type directly in
// vantor::db (vantor::db::AssignmentRules, vantor::db::Categories) gets
// vexo::serialization::details::__vantor_db_AssignmentRules_reg; a type nested
// in a record (vantor::db::ActivityCodeArrayForCompany::Data) gets the global
// ::__vantor_db_ActivityCodeArrayForCompany_Data_reg.
//
// Every source that includes this header runs the (guarded) registrations at
// load; the plug-in's DbColumnRegistrations.cpp is that source.

// cereal's JSON archives come before any RapidJSON header.
#include <cereal/archives/json.hpp>

#include "host/core/dbtypes/ColumnTypes.h"
#include "registry/db/DbEnumHandlers.h"
#include "registry/db/DbRecordHandlers.h"
#include "registry/mechanism/TypeRegistration.h"

#define DB_RECORD(X) VEXO_SERIALIZATION_REGISTER(DTOSerializers, DbRecordHandlers, vantor, db, X)
#define DB_NESTED(X, Y)                                                                            \
    VEXO_SERIALIZATION_REGISTER_NESTED(DTOSerializers, DbRecordHandlers, vantor, db, X, Y)
#define DB_ENUM(X, E)                                                                              \
    VEXO_SERIALIZATION_REGISTER_NESTED(DTOSerializers, DbEnumHandlers, vantor, db, X, E)
#define DB_TOP_ENUM(E) VEXO_SERIALIZATION_REGISTER(DTOSerializers, DbEnumHandlers, vantor, db, E)
#include "host/core/dbtypes/ColumnTypeTableDefaults.h"
#include "host/core/dbtypes/ColumnTypeTable.h"
#include "host/core/dbtypes/ColumnTypeTableUndef.h"
