#pragma once

#include "host/core/api/RemoteException.h"

namespace vantor {
namespace common {

// A request that was cancelled before it was answered.
class RequestCanceledException : public RemoteException
{
public:
    explicit RequestCanceledException(QString const& message);
    ~RequestCanceledException() override;
};

} // namespace common
} // namespace vantor
