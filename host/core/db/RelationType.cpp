/*
 * Converts relation type numbers to their names and back, both generated from the
 * RelationTypeTable.h rows; the name hash is built once, on the first lookup.
 */
#include "host/core/db/RelationType.h"

#include <QHash>

namespace vantor {
namespace db {

QString toString(RelationType const& type)
{
    switch (type) {
#define X(name, number) case RelationType::name: return QStringLiteral(#name);
#include "host/core/db/RelationTypeTable.h"
#undef X
    // Invalid has no table row and, like any number without a row, gives "".
    case RelationType::Invalid:
        break;
    }
    return QString();
}

RelationType stringToRelationType(QString const& name)
{
    static const QHash<QString, RelationType> byName = [] {
        QHash<QString, RelationType> h;
#define X(n, number) h.insert(QStringLiteral(#n), RelationType::n);
#include "host/core/db/RelationTypeTable.h"
#undef X
        return h;
    }();
    return byName.value(name, RelationType::Invalid);
}

} // namespace db
} // namespace vantor
