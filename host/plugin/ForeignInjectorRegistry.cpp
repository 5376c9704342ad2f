/*
 * Keeps both injector tables in one lazily created object whose single mutex guards every read and
 * write of either map.
 */
#include "host/plugin/ForeignInjectorRegistry.h"

#include <map>
#include <mutex>
#include <string>

namespace vantor {
namespace common {

namespace {

struct Tables {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<ioc::Injector>> backend;
    std::map<std::string, std::shared_ptr<ioc::Injector>> client;
};

Tables& tables()
{
    // A function-local static is built on first use with thread-safe initialization, so it exists
    // before the first registration whatever the order of static initialization.
    static Tables instance;
    return instance;
}

} // namespace

void ForeignInjectorRegistry::registerForeignInjector(std::type_index const& type,
                                                      std::shared_ptr<ioc::Injector> injector, bool backend)
{
    Tables& all = tables();
    std::lock_guard<std::mutex> lock(all.mutex);
    auto& table = backend ? all.backend : all.client;
    if (injector)
        table[type.name()] = std::move(injector);
    else
        table.erase(type.name());
}

std::shared_ptr<ioc::Injector> ForeignInjectorRegistry::getForeignInjector(std::type_index const& type, bool backend)
{
    Tables& all = tables();
    std::lock_guard<std::mutex> lock(all.mutex);
    auto const& table = backend ? all.backend : all.client;
    auto found = table.find(type.name());
    // Returns a shared copy, so the caller keeps the injector even if it is replaced or removed
    // afterwards.
    return found == table.end() ? nullptr : found->second;
}

} // namespace common
} // namespace vantor
