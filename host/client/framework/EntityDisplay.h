#pragma once

#include <QVariant>

namespace vantor {
namespace client {
namespace core {

// How a column shows one field value: the text (or number) the view displays and the
// key the model sorts by.
class EntityDisplay
{
public:
    virtual ~EntityDisplay();
    virtual QVariant display(QVariant const& value) const = 0;
    virtual QVariant sortKey(QVariant const& value) const { return display(value); }
};

} // namespace core
} // namespace client
} // namespace vantor
