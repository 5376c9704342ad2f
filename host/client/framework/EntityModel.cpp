/*
 * Presents entities as a flat Qt table: each row is an EntityModelItem in items_, and each column
 * is an EntityColumn that gives the cell data, title and sort key for an entity. Rows change only
 * through addEntity, removeEntity and clearEntities at the root. Order comes either from a custom
 * orderer, which also picks where new rows go, or from a sort column, which can be re-applied
 * after each insert. The first DisplayRole read of a row emits rowAccessed.
 */
#include "host/client/framework/EntityModel.h"

#include "host/client/framework/EntityManager.h"

#include <algorithm>

namespace vantor {
namespace client {
namespace core {

EntityModel::EntityModel(std::shared_ptr<EntityManager> manager, QList<EntityColumn*> columns, QObject* parent)
    : QAbstractTableModel(parent), manager_(std::move(manager)), columns_(std::move(columns))
{
    // Columns without a parent are given the model as parent, so they are deleted with it; columns
    // already owned elsewhere are left as they are.
    for (auto column : columns_)
        if (column && !column->parent())
            column->setParent(this);
}

EntityModel::~EntityModel() = default;

int EntityModel::rowCount(QModelIndex const& parent) const
{
    // Valid parents get no rows or columns, which keeps the model flat.
    return parent.isValid() ? 0 : int(items_.size());
}

int EntityModel::columnCount(QModelIndex const& parent) const
{
    return parent.isValid() ? 0 : columns_.size();
}

EntityModelItem* EntityModel::itemAt(int row) const
{
    return row >= 0 && row < int(items_.size()) ? items_[row].get() : nullptr;
}

QVariant EntityModel::data(QModelIndex const& index, int role) const
{
    auto item = index.isValid() ? itemAt(index.row()) : nullptr;
    if (!item || index.column() < 0 || index.column() >= columns_.size() || !columns_[index.column()])
        return QVariant();
    // Only DisplayRole sets the accessed flag, so other roles never emit rowAccessed, and each
    // item emits it at most once.
    if (!item->wasAccessed() && role == Qt::DisplayRole) {
        item->setAccessed();
        emit rowAccessed(index.parent(), index.row());
    }
    return columns_[index.column()]->data(*item->getEntity(), role);
}

QVariant EntityModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns_.size()
        && columns_[section])
        return columns_[section]->title();
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool EntityModel::lessThan(EntityModelItem* a, EntityModelItem* b, int column) const
{
    // With an orderer the column is ignored: a sorts first only when orderer_(a, b) is positive
    // and orderer_(b, a) is not, so two positive answers count as a tie.
    if (orderer_)
        return orderer_(a, b) > 0 && !(orderer_(b, a) > 0);
    if (column < 0 || column >= columns_.size() || !columns_[column])
        return false;
    const QVariant ka = columns_[column]->sortKey(*a->getEntity());
    const QVariant kb = columns_[column]->sortKey(*b->getEntity());
    // Keys compare as numbers only when both are valid, non-string and convertible to double. For
    // example, 9 and 10 put 9 first, whereas comparing them as strings would put "10" first.
    const bool numeric = ka.userType() != QMetaType::QString && kb.userType() != QMetaType::QString
                         && ka.canConvert<double>() && kb.canConvert<double>() && ka.isValid() && kb.isValid();
    if (numeric)
        return ka.toDouble() < kb.toDouble();
    return QString::localeAwareCompare(ka.toString(), kb.toString()) < 0;
}

bool EntityModel::before(EntityModelItem* a, EntityModelItem* b) const
{
    // Descending order swaps the arguments instead of negating the result, so ties stay false and
    // stable_sort keeps equal rows in their earlier order.
    return sortOrder_ == Qt::AscendingOrder ? lessThan(a, b, sortColumn_) : lessThan(b, a, sortColumn_);
}

void EntityModel::sort(int column, Qt::SortOrder order)
{
    sortColumn_ = column;
    sortOrder_ = order;
    // Column and order are stored even when there is nothing to sort, so later inserts with
    // sortOnInsert use them.
    if (items_.size() < 2)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistentBefore = persistentIndexList();
    // This row-to-item snapshot from before sorting lets each persistent index find its item's new
    // row with a linear search.
    std::vector<EntityModelItem*> rowsBefore;
    for (auto const& item : items_)
        rowsBefore.push_back(item.get());
    std::stable_sort(items_.begin(), items_.end(),
                     [this](auto const& a, auto const& b) { return before(a.get(), b.get()); });
    QModelIndexList after;
    for (auto const& index : persistentBefore) {
        auto item = rowsBefore[index.row()];
        int row = 0;
        while (items_[row].get() != item)
            ++row;
        after << createIndex(row, index.column());
    }
    changePersistentIndexList(persistentBefore, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int EntityModel::addEntity(db::EntityPtr const& entity, QModelIndex const& parent)
{
    if (!entity || parent.isValid())
        return -1;
    // Entities are matched by pointer, so adding one that is already present returns its row and
    // adds no second row.
    auto present = indexOfEntity(entity);
    if (present.isValid())
        return present.row();
    auto item = std::make_unique<EntityModelItem>(entity);
    int row = int(items_.size());
    if (orderer_) {
        // After every row it does not go before: the place a stable sort gives it.
        auto place = std::upper_bound(items_.begin(), items_.end(), item, [this](auto const& a, auto const& b) {
            return before(a.get(), b.get());
        });
        row = int(place - items_.begin());
    }
    beginInsertRows(QModelIndex(), row, row);
    items_.insert(items_.begin() + row, std::move(item));
    endInsertRows();
    // Without an orderer the row is appended and may then be moved by the sort, so its row is
    // looked up again for the return value.
    if (!orderer_ && sortOnInsert && sortColumn_ >= 0)
        sort(sortColumn_, sortOrder_);
    return indexOfEntity(entity).row();
}

bool EntityModel::removeEntity(db::EntityPtr const& entity, QModelIndex const& parent)
{
    if (parent.isValid())
        return false;
    auto index = indexOfEntity(entity);
    if (!index.isValid())
        return false;
    beginRemoveRows(QModelIndex(), index.row(), index.row());
    items_.erase(items_.begin() + index.row());
    endRemoveRows();
    return true;
}

void EntityModel::clearEntities(QModelIndex const& parent)
{
    if (parent.isValid() || items_.empty())
        return;
    beginRemoveRows(QModelIndex(), 0, int(items_.size()) - 1);
    items_.clear();
    endRemoveRows();
}

db::EntityPtr EntityModel::getEntity(QModelIndex const& index) const
{
    // An index from another model yields null rather than a row of this one.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    auto item = itemAt(index.row());
    return item ? item->getEntity() : nullptr;
}

QList<db::EntityPtr> EntityModel::getEntities() const
{
    QList<db::EntityPtr> entities;
    for (auto const& item : items_)
        entities << item->getEntity();
    return entities;
}

QModelIndex EntityModel::indexOfEntity(db::EntityPtr const& entity, int column) const
{
    for (int row = 0; row < int(items_.size()); ++row)
        if (items_[row]->getEntity() == entity)
            return index(row, column);
    return QModelIndex();
}

QModelIndex EntityModel::findEntity(std::function<bool(db::EntityPtr const&)> const& predicate) const
{
    for (int row = 0; row < int(items_.size()); ++row)
        if (predicate(items_[row]->getEntity()))
            return index(row, 0);
    return QModelIndex();
}

void EntityModel::refreshEntity(db::EntityPtr const& entity)
{
    auto first = indexOfEntity(entity, 0);
    // dataChanged spans every column of the row; with no columns nothing is emitted.
    if (first.isValid() && !columns_.isEmpty())
        emit dataChanged(first, index(first.row(), columns_.size() - 1));
}

void EntityModel::setCustomOrderer(Orderer orderer)
{
    orderer_ = std::move(orderer);
    if (!orderer_)
        return;
    // With no sort column the order is forced to ascending, so the orderer's order is applied as
    // given rather than reversed.
    if (sortColumn_ < 0)
        sortOrder_ = Qt::AscendingOrder;
    sort(sortColumn_, sortOrder_);
}

} // namespace core
} // namespace client
} // namespace vantor
