// Removes the row macros of ColumnTypeTable.h after a use of the table.
// No include guard.
#undef DB_RECORD
#undef DB_FIELDS
#undef DB_RECORD_END
#undef DB_NESTED
#undef DB_NESTED_END
#undef DB_ENUM
#undef DB_ENUM_END
#undef DB_TOP_ENUM
#undef DB_TOP_ENUM_END
#undef DB_VALUE
#undef DB_FIELD
#undef DB_FIELD_INIT
