/*
 * Supplies a model column that shows one named field of an entity as text and carries the entity's
 * id under Qt::UserRole + 1.
 */
#include "host/client/framework/NamedEntityColumn.h"

namespace vantor {
namespace client {

NamedEntityColumn::NamedEntityColumn(QString fieldName, QObject* parent)
    : core::EntityColumn(fieldName, parent), fieldName_(std::move(fieldName))
{
}

NamedEntityColumn::~NamedEntityColumn() = default;

// Display and edit roles both give the field as a string, so an editor starts from the shown text.
// Every other role gives an invalid QVariant.
QVariant NamedEntityColumn::data(db::Entity const& entity, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return entity.fieldValue(fieldName_).toString();
    case Qt::UserRole + 1:
        return entity.getId();
    default:
        return QVariant();
    }
}

} // namespace client
} // namespace vantor
