#pragma once

#include <typeindex>
#include <typeinfo>

namespace vantor {
namespace common {

// A user-interface component of the host client (page, dialog, ...); hooks registered
// for a component type are called with it once it is initialised.
class IUIComponentBase
{
public:
    virtual ~IUIComponentBase() = default;
    virtual std::type_index getComponentType() const = 0;
};

} // namespace common
} // namespace vantor
