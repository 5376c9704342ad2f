#pragma once

#include "host/client/framework/EntityModel.h"

namespace vantor {
namespace client {
namespace core {

// An entity model whose rows the user can check (column 0). A limit on the number of
// checked rows refuses further checks by the user; rows checked by the program
// (setCheckedEntitiesGeneric) are all kept, even beyond the limit. checkedChanged()
// follows every change of the checked set.
class CheckableEntityModel : public EntityModel
{
    Q_OBJECT

public:
    // With the host's default column: the entity's "Name".
    explicit CheckableEntityModel(std::shared_ptr<EntityManager> manager, QObject* parent = nullptr);
    CheckableEntityModel(std::shared_ptr<EntityManager> manager, QList<EntityColumn*> columns, QObject* parent = nullptr);
    ~CheckableEntityModel() override;

    Qt::ItemFlags flags(QModelIndex const& index) const override;
    QVariant data(QModelIndex const& index, int role = Qt::DisplayRole) const override;
    // The user's check or uncheck; a check beyond the limit is refused (false).
    bool setData(QModelIndex const& index, QVariant const& value, int role = Qt::EditRole) override;

    // 0 or less: no limit.
    void setMaxCheckedItemCount(int count) { maxChecked_ = count; }
    int maxCheckedItemCount() const { return maxChecked_; }
    int checkedCount() const;

    void clearChecked();
    QList<db::EntityPtr> getCheckedEntities() const;
    template <typename T>
    QList<std::shared_ptr<T>> getCheckedEntities() const
    {
        QList<std::shared_ptr<T>> out;
        for (auto const& entity : getCheckedEntities())
            out << std::static_pointer_cast<T>(entity);
        return out;
    }
    // Checks exactly the given entities among the rows.
    void setCheckedEntities(QList<db::EntityPtr> const& entities);
    template <typename T>
    void setCheckedEntitiesGeneric(QList<std::shared_ptr<T>> const& entities)
    {
        QList<db::EntityPtr> list;
        for (auto const& entity : entities)
            list << entity;
        setCheckedEntities(list);
    }

signals:
    void checkedChanged();

private:
    void emitCheckStates();

    int maxChecked_ = 0;
};

} // namespace core
} // namespace client
} // namespace vantor
