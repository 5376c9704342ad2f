// The registration classes and instances of the database column types, by the
// names other code refers to: a type nested in a record registers through a
// class of the global namespace, a type directly in vantor::db through one of
// vexo::serialization::details. Checked from the one table, at compile time.

#include <cereal/archives/json.hpp>

#include "registry/db/DbColumnRegistrations.h"

#include <gtest/gtest.h>

#include <type_traits>

TEST(DbRegistrationNames, FollowTheTypesQualifiedNames)
{
    int checked = 0;
#define DB_COLUMN_REGISTRATION(CLASS)                                                              \
    static_assert(std::is_same<decltype(CLASS##_instance), CLASS>::value, #CLASS);               \
    static_assert(std::is_empty<CLASS>::value, #CLASS);                                            \
    ++checked;
#define DB_RECORD(X) DB_COLUMN_REGISTRATION(vexo::serialization::details::__vantor_db_##X##_reg)
#define DB_TOP_ENUM(E) DB_COLUMN_REGISTRATION(vexo::serialization::details::__vantor_db_##E##_reg)
#define DB_NESTED(X, Y) DB_COLUMN_REGISTRATION(::__vantor_db_##X##_##Y##_reg)
#define DB_ENUM(X, E) DB_COLUMN_REGISTRATION(::__vantor_db_##X##_##E##_reg)
#include "host/core/dbtypes/ColumnTypeTableDefaults.h"
#include "host/core/dbtypes/ColumnTypeTable.h"
#include "host/core/dbtypes/ColumnTypeTableUndef.h"
#undef DB_COLUMN_REGISTRATION
    EXPECT_EQ(checked, 123);

    // The examples other parts of the system name.
    static_assert(std::is_class<::__vantor_db_ActivityCodeArrayForCompany_Data_reg>::value, "");
    static_assert(std::is_class<::__vantor_db_AssignmentRules_RuleRuleType_reg>::value, "");
    static_assert(std::is_class<vexo::serialization::details::__vantor_db_AssignmentRules_reg>::value, "");
    static_assert(std::is_class<vexo::serialization::details::__vantor_db_Categories_reg>::value, "");
    EXPECT_TRUE(vexo::serialization::DTOSerializers::qserializers.count(
        "vantor::db::SavedFilterFilter::PatrolFilter"));
}
