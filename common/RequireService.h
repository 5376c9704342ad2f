#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace vantor {
namespace plugins {

// A host service the plug-in cannot work without: an empty one (the host lent none)
// fails at once, naming the service, instead of at its first use.
template <class I>
std::shared_ptr<I> requireService(std::shared_ptr<I> service, char const* name)
{
    if (!service)
        throw std::runtime_error(std::string("The host service ") + name + " is not available.");
    return service;
}

} // namespace plugins
} // namespace vantor
