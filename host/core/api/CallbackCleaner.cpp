/*
 * Wraps one callback for a CallbackHolder. cleanup forwards to the callback's doCleanup and
 * ignores a null callback.
 */
#include "host/core/api/CallbackCleaner.h"

namespace vantor {
namespace common {

CallbackCleaner::CallbackCleaner(std::shared_ptr<ICallback> callback) : callback_(std::move(callback)) {}

CallbackCleaner::~CallbackCleaner() = default;

void CallbackCleaner::cleanup()
{
    if (callback_)
        callback_->doCleanup();
}

} // namespace common
} // namespace vantor
