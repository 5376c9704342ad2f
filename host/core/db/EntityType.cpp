/*
 * Converts entity type numbers to their names and back, both generated from the EntityTypeTable.h
 * rows; the name hash is built once, on the first lookup.
 */
#include "host/core/db/EntityType.h"

#include <QHash>

namespace vantor {
namespace db {

QString toString(EntityType const& type)
{
    switch (type) {
#define X(name, number) case EntityType::name: return QStringLiteral(#name);
#include "host/core/db/EntityTypeTable.h"
#undef X
    // Invalid has no table row and, like any number without a row, gives "".
    case EntityType::Invalid:
        break;
    }
    return QString();
}

EntityType stringToEntityType(QString const& name)
{
    static const QHash<QString, EntityType> byName = [] {
        QHash<QString, EntityType> h;
#define X(n, number) h.insert(QStringLiteral(#n), EntityType::n);
#include "host/core/db/EntityTypeTable.h"
#undef X
        return h;
    }();
    return byName.value(name, EntityType::Invalid);
}

} // namespace db
} // namespace vantor
