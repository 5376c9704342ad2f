#pragma once

#include "host/core/api/RemoteException.h"

namespace vantor {
namespace common {

// A caller the authorizator refused ("Unable to authorize", "Authentication required",
// "Access denied").
class AccessDeniedException : public RemoteException
{
public:
    explicit AccessDeniedException(QString const& message);
    ~AccessDeniedException() override;
};

} // namespace common
} // namespace vantor
