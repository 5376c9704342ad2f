/*
 * Keeps replacements in a map keyed by the type's name string, each access under the mutex;
 * lookups return a copy of the held value, so call() runs a replacement after the lock is
 * released.
 */
#include "host/plugin/BackendContext.h"

namespace vantor {
namespace common {

void BackendContext::replaceMethod(std::type_index const& method, vexo::any replacement, IServicePlugin const& plugin)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Overwrites any earlier entry; the plug-in is kept by address only.
    replacements_[method.name()] = Entry{std::move(replacement), &plugin};
}

vexo::any BackendContext::getReplacement(std::type_index const& method) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = replacements_.find(method.name());
    return found == replacements_.end() ? vexo::any() : found->second.replacement;
}

IServicePlugin const* BackendContext::getReplacingPlugin(std::type_index const& method) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = replacements_.find(method.name());
    return found == replacements_.end() ? nullptr : found->second.plugin;
}

} // namespace common
} // namespace vantor
