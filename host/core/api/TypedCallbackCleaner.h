#pragma once

#include "host/core/api/CallbackCleaner.h"

namespace vantor {
namespace common {

template <typename T>
class Callback;

// The cleaner of a Callback<T>.
template <typename T>
class TypedCallbackCleaner : public CallbackCleaner
{
public:
    explicit TypedCallbackCleaner(std::shared_ptr<Callback<T>> callback) : CallbackCleaner(std::move(callback)) {}
    ~TypedCallbackCleaner() override = default;
};

} // namespace common
} // namespace vantor
