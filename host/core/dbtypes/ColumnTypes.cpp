#include "host/core/dbtypes/ColumnTypes.h"

namespace vantor {
namespace db {

// Constructors.
#define DB_FIELDS(X) X::X(int version) : version_(version) {}
#define DB_NESTED(X, Y) X::Y::Y() = default;
#include "host/core/dbtypes/ColumnTypeTableDefaults.h"
#include "host/core/dbtypes/ColumnTypeTable.h"
#include "host/core/dbtypes/ColumnTypeTableUndef.h"

// Member-wise equality.
#define DB_FIELDS(X) bool operator==(X const& left, X const& right) { return left.version_ == right.version_
#define DB_RECORD_END() ; }
#define DB_NESTED(X, Y) bool operator==(X::Y const& left, X::Y const& right) { return true
#define DB_NESTED_END() ; }
#define DB_FIELD(T, N) && left.N##_ == right.N##_
#include "host/core/dbtypes/ColumnTypeTableDefaults.h"
#include "host/core/dbtypes/ColumnTypeTable.h"
#include "host/core/dbtypes/ColumnTypeTableUndef.h"

namespace {

// Registers every type with Qt's metatype system when the library is loaded,
// so that QMetaType::type() finds them by name, and gives the records an
// equality comparator, so that variants holding records compare by value.
struct ColumnTypeMetaTypes
{
    ColumnTypeMetaTypes()
    {
#define DB_RECORD(X)                                       \
    qRegisterMetaType<vantor::db::X>();                    \
    QMetaType::registerEqualsComparator<vantor::db::X>();
#define DB_NESTED(X, Y)                                    \
    qRegisterMetaType<vantor::db::X::Y>();                 \
    QMetaType::registerEqualsComparator<vantor::db::X::Y>();
#define DB_ENUM(X, E) qRegisterMetaType<vantor::db::X::E>();
#define DB_TOP_ENUM(E) qRegisterMetaType<vantor::db::E>();
#include "host/core/dbtypes/ColumnTypeTableDefaults.h"
#include "host/core/dbtypes/ColumnTypeTable.h"
#include "host/core/dbtypes/ColumnTypeTableUndef.h"
    }
};

ColumnTypeMetaTypes const columnTypeMetaTypes;

} // namespace

} // namespace db
} // namespace vantor
