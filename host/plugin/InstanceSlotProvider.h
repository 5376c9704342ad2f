#pragma once

#include "di/Binder.h"
#include "di/Provider.h"

#include <memory>

namespace vantor {
namespace common {

// A process-wide slot holding the one instance of I that an injector lends, per owner
// Tag (so the main injector's slots and another module's never mix), and the
// provider that hands out what the slot holds at each request.
template <class Tag, class I>
std::shared_ptr<I>& instanceSlot()
{
    static std::shared_ptr<I> instance;
    return instance;
}

template <class Tag, class I>
class InstanceSlotProvider : public ioc::Provider<I>
{
public:
    std::shared_ptr<I> get() override { return instanceSlot<Tag, I>(); }
};

// Puts the instance into Tag's slot for I and binds I (unnamed, no scope) to the
// slot's provider.
template <class Tag, class I>
void lendInstance(ioc::Binder& binder, std::shared_ptr<I> instance)
{
    instanceSlot<Tag, I>() = std::move(instance);
    binder.bind<I>().template toProvider<InstanceSlotProvider<Tag, I>()>();
}

} // namespace common
} // namespace vantor
