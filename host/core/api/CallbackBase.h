#pragma once

#include "host/core/api/CallbackCommonBase.h"

#include <functional>

namespace vantor {
namespace common {

// A callback that hands one value of type T to the subscriber's function.
template <typename T>
class CallbackBase : public CallbackCommonBase
{
public:
    CallbackBase(std::function<void(T)> subscriberFunction, QUuid token, QObject* context)
        : CallbackCommonBase(token, context), function(std::move(subscriberFunction))
    {
    }
    ~CallbackBase() override = default;

    // Calls the subscriber's function with the value unless the callback was removed;
    // answers whether it was called.
    bool invoke(T const& value)
    {
        return runGuarded([this, &value]() {
            if (function)
                function(value);
        });
    }

    void clearFunction() override { function = nullptr; }

    std::function<void(T)> function;
};

} // namespace common
} // namespace vantor
