/*
 * Keeps one helper per process. Under a mutex, a call with a non-empty factory runs it only while
 * no injector is set.
 */
#include "host/client/framework/InjectorHelper.h"

#include <mutex>

namespace vantor {
namespace client {

InjectorHelper* InjectorHelper::getInstance(std::function<std::shared_ptr<ioc::Injector>()> factory)
{
    static InjectorHelper helper;
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (factory && !helper.injector_)
        helper.injector_ = factory();
    return &helper;
}

} // namespace client
} // namespace vantor
