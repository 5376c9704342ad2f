/*
 * Maps the database enumerations' unqualified type names to their EnumType numbers and back, both
 * from the DatabaseEnumTable.h rows; the name hash is built once, on the first lookup.
 */
#include "host/core/db/EnumType.h"

namespace vantor {
namespace db {

EnumType stringToEnumType(QString const& name)
{
    static const QHash<QString, EnumType> byName = [] {
        QHash<QString, EnumType> h;
#define X(number, n, values) h.insert(QStringLiteral(#n), EnumType::n);
#include "host/core/db/DatabaseEnumTable.h"
#undef X
        return h;
    }();
    return byName.value(name, EnumType::Invalid);
}

QString toString(EnumType const& type)
{
    switch (type) {
#define X(number, n, values) case EnumType::n: return QStringLiteral(#n);
#include "host/core/db/DatabaseEnumTable.h"
#undef X
    // Invalid has no row and gives "".
    case EnumType::Invalid:
        break;
    }
    return QString();
}

} // namespace db
} // namespace vantor
