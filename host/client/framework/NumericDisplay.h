#pragma once

#include "host/client/framework/EntityDisplay.h"

namespace vantor {
namespace client {
namespace core {

// The value as a number (sorted numerically); empty for no value.
class NumericDisplay : public EntityDisplay
{
public:
    QVariant display(QVariant const& value) const override
    {
        return value.isValid() && !value.isNull() ? QVariant(value.toLongLong()) : QVariant();
    }
};

} // namespace core
} // namespace client
} // namespace vantor
