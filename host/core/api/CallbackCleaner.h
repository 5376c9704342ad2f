#pragma once

#include "host/core/api/ICallback.h"

#include <memory>

namespace vantor {
namespace common {

// Keeps one callback for its holder and cleans it up on request.
class CallbackCleaner
{
public:
    explicit CallbackCleaner(std::shared_ptr<ICallback> callback);
    // Releases the callback (without cleaning it up).
    virtual ~CallbackCleaner();

    void cleanup();
    std::shared_ptr<ICallback> const& getCallback() const { return callback_; }

private:
    std::shared_ptr<ICallback> callback_;
};

} // namespace common
} // namespace vantor
