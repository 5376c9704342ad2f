#pragma once

#include "host/core/entity/Entity.h"

#include <QObject>
#include <QString>
#include <QVariant>

namespace vantor {
namespace client {
namespace core {

// One column of an entity model: its title and what it shows of an entity.
class EntityColumn : public QObject
{
    Q_OBJECT

public:
    EntityColumn(QString title, QObject* parent = nullptr);
    ~EntityColumn() override;

    QString const& title() const { return title_; }
    virtual QVariant data(db::Entity const& entity, int role) const = 0;
    // The key rows are sorted by in this column.
    virtual QVariant sortKey(db::Entity const& entity) const { return data(entity, Qt::DisplayRole); }

private:
    QString title_;
};

} // namespace core
} // namespace client
} // namespace vantor
