#pragma once

#include "host/client/framework/IDialogBaseMeta.h"

namespace vantor {
namespace common {
namespace details {

// The meta object of the configuration-dialog interface: no signals of its own.
class ISelvaranConfigurationDialogMeta : public IDialogBaseMeta
{
    Q_OBJECT

public:
    ISelvaranConfigurationDialogMeta();
    ~ISelvaranConfigurationDialogMeta() override;
};

} // namespace details
} // namespace common
} // namespace vantor
