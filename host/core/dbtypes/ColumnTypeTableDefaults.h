// Gives every row macro of ColumnTypeTable.h that the including code has not
// defined an empty expansion, so a use defines only the rows it needs.
// No include guard: include before each inclusion of the table.

#ifndef DB_RECORD
#define DB_RECORD(X)
#endif
#ifndef DB_FIELDS
#define DB_FIELDS(X)
#endif
#ifndef DB_RECORD_END
#define DB_RECORD_END()
#endif
#ifndef DB_NESTED
#define DB_NESTED(X, Y)
#endif
#ifndef DB_NESTED_END
#define DB_NESTED_END()
#endif
#ifndef DB_ENUM
#define DB_ENUM(X, E)
#endif
#ifndef DB_ENUM_END
#define DB_ENUM_END()
#endif
#ifndef DB_TOP_ENUM
#define DB_TOP_ENUM(E)
#endif
#ifndef DB_TOP_ENUM_END
#define DB_TOP_ENUM_END()
#endif
#ifndef DB_VALUE
#define DB_VALUE(V)
#endif
#ifndef DB_FIELD
#define DB_FIELD(T, N)
#endif
#ifndef DB_FIELD_INIT
#define DB_FIELD_INIT(T, N, I) DB_FIELD(T, N)
#endif
