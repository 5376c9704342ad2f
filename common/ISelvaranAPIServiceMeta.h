#pragma once

#include "host/core/services/IServiceMeta.h"

namespace vantor {
namespace common {
namespace details {

// The signal carrier of ISelvaranAPIService. Each implementation makes one (without a
// parent) and hands it to its service base, which owns it from then on.
class ISelvaranAPIServiceMeta : public vexo::common::details::IServiceMeta
{
    Q_OBJECT

public:
    ISelvaranAPIServiceMeta();
    ~ISelvaranAPIServiceMeta() override;

signals:
    // Relayed from the server to the clients; the service itself never emits it.
    void configUpdated();
};

} // namespace details
} // namespace common
} // namespace vantor
