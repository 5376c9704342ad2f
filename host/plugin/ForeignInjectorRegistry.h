#pragma once

#include <memory>
#include <typeindex>

namespace ioc {
class Injector;
}

namespace vantor {
namespace common {

// The process-wide registry of injectors that serve other libraries (plug-ins).
//
// Two tables, chosen by the flag: `backend` true holds the host's own injectors under
// a tag type (its main injector under svctag::MainInjector), which plug-in providers
// ask; false holds injectors registered to serve one service type to the client,
// which the client's injector helper asks first. Entries are keyed by the type's name,
// so a type index made in a plug-in finds what the host registered under its own.
class ForeignInjectorRegistry
{
public:
    // Replaces an earlier registration of the type; an empty injector removes it.
    static void registerForeignInjector(std::type_index const& type, std::shared_ptr<ioc::Injector> injector,
                                        bool backend);
    // Empty when nothing is registered under the type.
    static std::shared_ptr<ioc::Injector> getForeignInjector(std::type_index const& type, bool backend);
};

} // namespace common
} // namespace vantor
