#pragma once

#include "host/client/EntityColumn.h"
#include "host/client/EntityModelItem.h"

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
// Sorting is stable. A custom orderer (a, b) decides the order when set: a negative
// result places a before b. The model turns it into a strict weak order before
// sorting, so an orderer that answers "a first" for both (a, b) and (b, a) keeps the
// two in their present order instead of corrupting the sort.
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

    // Adds the entity as the last row (a second add of the same entity is ignored);
    // returns its row. Only the root level holds rows.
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

    void setCustomOrderer(Orderer orderer);
    // Re-sorts after adding a row once the model has been sorted.
    bool sortOnInsert = true;

signals:
    void rowAccessed(QModelIndex const& parent, int row) const;

protected:
    EntityModelItem* itemAt(int row) const;
    int itemCount() const { return int(items_.size()); }
    bool lessThan(EntityModelItem* a, EntityModelItem* b, int column) const;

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
