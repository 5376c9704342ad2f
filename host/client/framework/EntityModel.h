#pragma once

#include "host/client/framework/EntityColumn.h"
#include "host/client/framework/EntityModelItem.h"

#include <QAbstractTableModel>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

namespace vantor {
namespace client {

class EntityManager;

namespace core {

// A table of entities, one row per entity, one column per EntityColumn (owned by the
// caller or parented to the model). Rows are inserted and removed with the row
// signals (never a reset), so selections and persistent indexes of other rows stay.
//
// Sorting is stable. A custom orderer (a, b) decides the order when set: a positive
// result places a before b; zero or a negative result does not. The model turns it
// into a strict weak order, so an orderer that answers "a first" for both (a, b) and
// (b, a) keeps the two in their present order instead of corrupting the sort.
// While an orderer is set the rows are kept in its order: installing it orders the
// rows present, and every row that enters later (addEntity, addEntitiesGeneric, a
// refill after clearEntities) is placed where the orderer puts it, after the rows it
// ranks equal with. sort() (a header click) orders by the orderer in the order asked
// for, and later rows follow that direction. Without an orderer rows are appended,
// and re-sorted by the last sorted column when sortOnInsert is set.
//
// rowAccessed(parent, row) is emitted the first time a row's data is read.
class EntityModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using Orderer = std::function<int(EntityModelItem*, EntityModelItem*)>;

    EntityModel(std::shared_ptr<EntityManager> manager, QList<EntityColumn*> columns, QObject* parent = nullptr);
    ~EntityModel() override;

    std::shared_ptr<EntityManager> entityManager() const { return manager_; }

    int rowCount(QModelIndex const& parent = QModelIndex()) const override;
    int columnCount(QModelIndex const& parent = QModelIndex()) const override;
    QVariant data(QModelIndex const& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Adds the entity (a second add of the same entity is ignored) at the place the
    // model's order gives it, otherwise as the last row; returns its row. Only the root level holds rows.
    int addEntity(db::EntityPtr const& entity, QModelIndex const& parent = QModelIndex());
    template <typename T>
    void addEntitiesGeneric(QList<std::shared_ptr<T>> const& entities, QModelIndex const& parent = QModelIndex())
    {
        for (auto const& entity : entities)
            addEntity(entity, parent);
    }
    bool removeEntity(db::EntityPtr const& entity, QModelIndex const& parent = QModelIndex());
    void clearEntities(QModelIndex const& parent = QModelIndex());

    db::EntityPtr getEntity(QModelIndex const& index) const;
    template <typename T>
    std::shared_ptr<T> getEntity(QModelIndex const& index) const
    {
        return std::static_pointer_cast<T>(getEntity(index));
    }
    QList<db::EntityPtr> getEntities() const;
    QModelIndex indexOfEntity(db::EntityPtr const& entity, int column = 0) const;
    // The first row whose entity satisfies the predicate; invalid when none.
    QModelIndex findEntity(std::function<bool(db::EntityPtr const&)> const& predicate) const;
    // Repaints the rows of the entity (its fields changed).
    void refreshEntity(db::EntityPtr const& entity);

    // Installs the orderer (an empty one removes it) and orders the present rows by it.
    void setCustomOrderer(Orderer orderer);
    // Without an orderer: re-sorts by the last sorted column after adding a row.
    bool sortOnInsert = true;

signals:
    void rowAccessed(QModelIndex const& parent, int row) const;

protected:
    EntityModelItem* itemAt(int row) const;
    int itemCount() const { return int(items_.size()); }
    bool lessThan(EntityModelItem* a, EntityModelItem* b, int column) const;
    // Whether a goes before b in the order now in force.
    bool before(EntityModelItem* a, EntityModelItem* b) const;

private:
    std::shared_ptr<EntityManager> manager_;
    QList<EntityColumn*> columns_;
    std::vector<std::unique_ptr<EntityModelItem>> items_;
    Orderer orderer_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

} // namespace core
} // namespace client
} // namespace vantor
