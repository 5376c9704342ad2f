#pragma once

#include "di/Binder.h"
#include "di/Injector.h"
#include "di/Provider.h"
#include "host/plugin/ForeignInjectorRegistry.h"
#include "host/plugin/ServiceTags.h"

#include <QDebug>

#include <memory>
#include <typeindex>
#include <typeinfo>

namespace vantor {
namespace common {

// Hands the plug-in's injectors a host service I from the injector the host registered
// under Tag (its main injector). Made anew for every injection of I and dropped after
// it: nothing is cached, so the next injection asks the host again.
// The run-time type name of T (the mangled name); T may be incomplete here, so it is
// read off the pointer type's name, which is the same name behind a "P".
template <class T>
char const* foreignTypeName()
{
    return typeid(T*).name() + 1;
}

template <class I, class Tag>
class ForeignInjectionProvider : public ioc::Provider<I>
{
public:
    ForeignInjectionProvider()
    {
        qDebug().noquote() << "Using foreign injector" << foreignTypeName<Tag>() << "for type" << foreignTypeName<I>();
        foreignInjector_ = ForeignInjectorRegistry::getForeignInjector(std::type_index(typeid(Tag)), true);
    }

    // Empty when the host registered no injector under Tag; the host's unbound error
    // when its injector does not bind I.
    std::shared_ptr<I> get() override
    {
        if (!foreignInjector_)
            return nullptr;
        qDebug().noquote() << "Getting type" << foreignTypeName<I>() << "from foreign injector" << foreignTypeName<Tag>();
        return foreignInjector_->template get<I>();
    }

private:
    std::shared_ptr<ioc::Injector> foreignInjector_;
};

// A foreign module's bindings: each interface, in the order given, bound without a
// scope to a provider that fetches it from the host's main injector at every injection.
template <class... I>
void bindForeign(ioc::Binder& binder)
{
    (binder.bind<I>().template toProvider<ForeignInjectionProvider<I, svctag::MainInjector>()>(), ...);
}

} // namespace common
} // namespace vantor
