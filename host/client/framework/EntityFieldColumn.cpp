/*
 * Shows one named field of an entity through an EntityDisplay, which turns the raw field value
 * into the shown value and the sort key.
 */
#include "host/client/framework/EntityFieldColumn.h"

#include "host/client/framework/StringDisplay.h"

namespace vantor {
namespace client {
namespace core {

EntityFieldColumn::EntityFieldColumn(QString title, QString fieldName, std::shared_ptr<EntityDisplay> display,
                                     QObject* parent)
    : EntityColumn(std::move(title), parent), fieldName_(std::move(fieldName)),
      display_(display ? std::move(display) : std::make_shared<StringDisplay>())
{
}

EntityFieldColumn::EntityFieldColumn(QString title, db::EntityField const& field, std::shared_ptr<EntityDisplay> display,
                                     QObject* parent)
    : EntityFieldColumn(std::move(title), QString::fromLatin1(field.name), std::move(display), parent)
{
}

EntityFieldColumn::~EntityFieldColumn() = default;

QVariant EntityFieldColumn::data(db::Entity const& entity, int role) const
{
    // Only the display, tooltip and edit roles give a value; any other role, such as decoration or
    // alignment, gets an empty QVariant.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::EditRole)
        return QVariant();
    return display_->display(entity.fieldValue(fieldName_));
}

QVariant EntityFieldColumn::sortKey(db::Entity const& entity) const
{
    // Sorting goes through the display, whose default sort key is the displayed value itself.
    return display_->sortKey(entity.fieldValue(fieldName_));
}

} // namespace core
} // namespace client
} // namespace vantor
