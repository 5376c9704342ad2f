#pragma once

#include "host/client/framework/EntityColumn.h"
#include "host/client/framework/EntityDisplay.h"
#include "host/core/entity/EntityField.h"

#include <memory>

namespace vantor {
namespace client {
namespace core {

// A column showing one field of the entity (by name; "Id" is the id) through a display.
class EntityFieldColumn : public EntityColumn
{
    Q_OBJECT

public:
    EntityFieldColumn(QString title, QString fieldName, std::shared_ptr<EntityDisplay> display, QObject* parent = nullptr);
    EntityFieldColumn(QString title, db::EntityField const& field, std::shared_ptr<EntityDisplay> display,
                      QObject* parent = nullptr);
    ~EntityFieldColumn() override;

    QString const& fieldName() const { return fieldName_; }
    QVariant data(db::Entity const& entity, int role) const override;
    QVariant sortKey(db::Entity const& entity) const override;

private:
    QString fieldName_;
    std::shared_ptr<EntityDisplay> display_;
};

} // namespace core
} // namespace client
} // namespace vantor
