#pragma once

#include "host/core/common/Any.h"

#include <QDebug>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <typeindex>

namespace vantor {
namespace common {

class IServicePlugin;

// The server's register of replaced host methods. A plug-in installs a replacement
// under the method's key type: a std::function of exactly the method's signature,
// held in a vexo::any. The host then calls the replacement where it would call its
// own method (call()).
class BackendContext
{
public:
    // A later replacement of the same method takes the place of the earlier one.
    void replaceMethod(std::type_index const& method, vexo::any replacement, IServicePlugin const& plugin);
    // Empty when the method is not replaced.
    vexo::any getReplacement(std::type_index const& method) const;
    IServicePlugin const* getReplacingPlugin(std::type_index const& method) const;

    // Runs the method's replacement when one of the signature R(Args...) is installed,
    // otherwise `own`. A replacement of another signature is ignored with a warning.
    template <typename R, typename... Args>
    R call(std::type_index const& method, std::function<R(Args...)> const& own, Args... args) const
    {
        vexo::any replacement = getReplacement(method);
        if (replacement.has_value()) {
            if (auto const* function = vexo::any_cast<std::function<R(Args...)>>(&replacement)) {
                if (*function)
                    return (*function)(std::move(args)...);
            } else {
                qWarning() << "Replacement of" << method.name() << "has another signature; the host's method runs";
            }
        }
        return own(std::move(args)...);
    }

private:
    struct Entry {
        vexo::any replacement;
        IServicePlugin const* plugin = nullptr;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Entry> replacements_;
};

} // namespace common
} // namespace vantor
