#pragma once

#include <QString>

#include <memory>

namespace vantor {
namespace common {

class IEntityService;

// Attributes the changes the calling thread stores meanwhile to a caller (recorded in
// the change log by user name; a session token is never stored). silent: those changes
// raise no change notifications.
class SignalTagLock
{
public:
    SignalTagLock(std::shared_ptr<IEntityService> entityService, QString const& userName, bool silent);
    // Any caller context with a userName member (vantor::common::CallerContext).
    template <typename Context>
    SignalTagLock(std::shared_ptr<IEntityService> entityService, Context const& context, bool silent)
        : SignalTagLock(std::move(entityService), QString(context.userName), silent)
    {
    }
    ~SignalTagLock();
    SignalTagLock(SignalTagLock const&) = delete;
    SignalTagLock& operator=(SignalTagLock const&) = delete;

private:
    std::shared_ptr<IEntityService> entityService_;
};

} // namespace common
} // namespace vantor
