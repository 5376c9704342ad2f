#pragma once

namespace ioc {
class Binder;
}

namespace vantor {
namespace common {

// A plug-in's module: adds its bindings to the binder of an injector the host builds.
class IModuleProvider
{
public:
    virtual ~IModuleProvider() = default;
    virtual void operator()(ioc::Binder& binder) = 0;
};

} // namespace common
} // namespace vantor
