#pragma once

#include "host/client/framework/EntityDisplay.h"

namespace vantor {
namespace client {
namespace core {

// The value as text.
class StringDisplay : public EntityDisplay
{
public:
    QVariant display(QVariant const& value) const override { return value.toString(); }
};

} // namespace core
} // namespace client
} // namespace vantor
