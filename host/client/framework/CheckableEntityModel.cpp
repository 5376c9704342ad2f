/*
 * Adds user-checkable rows to the entity model. Column 0 carries a check box whose state lives on
 * each row's item; data() reads it and setData() changes it for one row. clearChecked() and
 * setCheckedEntities() change many rows at once. A check made through setData() respects
 * maxChecked_, but the bulk methods ignore it. Every change emits checkedChanged(), and a bulk
 * change also repaints column 0 of all rows in one dataChanged.
 */
#include "host/client/framework/CheckableEntityModel.h"

#include "host/client/framework/EntityFieldColumn.h"
#include "host/client/framework/StringDisplay.h"

namespace vantor {
namespace client {
namespace core {

CheckableEntityModel::CheckableEntityModel(std::shared_ptr<EntityManager> manager, QObject* parent)
    : CheckableEntityModel(std::move(manager),
                           {new EntityFieldColumn(tr("Name"), QStringLiteral("Name"), std::make_shared<StringDisplay>())},
                           parent)
{
}

CheckableEntityModel::CheckableEntityModel(std::shared_ptr<EntityManager> manager, QList<EntityColumn*> columns,
                                           QObject* parent)
    : EntityModel(std::move(manager), std::move(columns), parent)
{
}

CheckableEntityModel::~CheckableEntityModel() = default;

Qt::ItemFlags CheckableEntityModel::flags(QModelIndex const& index) const
{
    auto flags = EntityModel::flags(index);
    if (index.isValid() && index.column() == 0)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant CheckableEntityModel::data(QModelIndex const& index, int role) const
{
    if (role == Qt::CheckStateRole) {
        // Only column 0 of a valid index has a check state; other cells answer an empty QVariant,
        // so views draw no box there.
        auto item = index.isValid() && index.column() == 0 ? itemAt(index.row()) : nullptr;
        return item ? QVariant(item->isChecked() ? Qt::Checked : Qt::Unchecked) : QVariant();
    }
    return EntityModel::data(index, role);
}

bool CheckableEntityModel::setData(QModelIndex const& index, QVariant const& value, int role)
{
    if (role != Qt::CheckStateRole)
        return EntityModel::setData(index, value, role);
    auto item = index.isValid() && index.column() == 0 ? itemAt(index.row()) : nullptr;
    if (!item)
        return false;
    // Any value other than Qt::Checked, Qt::PartiallyChecked included, counts as unchecking.
    const bool check = value.toInt() == Qt::Checked;
    // Setting the state a row already has succeeds without emitting anything.
    if (check == item->isChecked())
        return true;
    // The limit counts checked rows over the whole model. With a limit of 3 and 3 rows checked, a
    // fourth check returns false. Unchecking is never refused.
    if (check && maxChecked_ > 0 && checkedCount() >= maxChecked_)
        return false;
    item->setChecked(check);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit checkedChanged();
    return true;
}

int CheckableEntityModel::checkedCount() const
{
    int count = 0;
    // Walks every row, so each limit check in setData costs time in proportion to the row count.
    for (int row = 0; row < itemCount(); ++row)
        count += itemAt(row)->isChecked() ? 1 : 0;
    return count;
}

void CheckableEntityModel::emitCheckStates()
{
    if (itemCount() > 0)
        emit dataChanged(index(0, 0), index(itemCount() - 1, 0), {Qt::CheckStateRole});
    emit checkedChanged();
}

void CheckableEntityModel::clearChecked()
{
    bool changed = false;
    for (int row = 0; row < itemCount(); ++row) {
        // Once changed is true, the short circuit skips reading the old state, but
        // setChecked(false) still runs for every row.
        changed = changed || itemAt(row)->isChecked();
        itemAt(row)->setChecked(false);
    }
    if (changed)
        emitCheckStates();
}

QList<db::EntityPtr> CheckableEntityModel::getCheckedEntities() const
{
    QList<db::EntityPtr> out;
    for (int row = 0; row < itemCount(); ++row)
        if (itemAt(row)->isChecked())
            out << itemAt(row)->getEntity();
    return out;
}

void CheckableEntityModel::setCheckedEntities(QList<db::EntityPtr> const& entities)
{
    bool changed = false;
    for (int row = 0; row < itemCount(); ++row) {
        auto item = itemAt(row);
        // contains() compares shared pointers by identity, so the list must hold the very entity
        // objects the rows hold, not equal copies from another manager.
        const bool check = entities.contains(item->getEntity());
        changed = changed || check != item->isChecked();
        item->setChecked(check);
    }
    if (changed)
        emitCheckStates();
}

} // namespace core
} // namespace client
} // namespace vantor
