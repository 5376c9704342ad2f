#pragma once

#include "host/client/framework/EntityColumn.h"

namespace vantor {
namespace client {

// A column of completer and selector models: the entity's name field as its text, the
// entity's id under Qt::UserRole + 1.
class NamedEntityColumn : public core::EntityColumn
{
    Q_OBJECT

public:
    NamedEntityColumn(QString fieldName, QObject* parent = nullptr);
    ~NamedEntityColumn() override;

    QVariant data(db::Entity const& entity, int role) const override;

private:
    QString fieldName_;
};

} // namespace client
} // namespace vantor
