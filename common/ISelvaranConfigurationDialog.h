#pragma once

#include "common/ISelvaranConfigurationDialogMeta.h"
#include "host/client/framework/ITypedDialogBase.h"

namespace vantor {
namespace common {

// The plug-in's configuration dialog as the host's UI factory knows it: its type is
// the key under which the dialog's factory is registered.
class ISelvaranConfigurationDialog
    : public virtual ITypedDialogBase<ISelvaranConfigurationDialog, details::ISelvaranConfigurationDialogMeta>
{
public:
    ~ISelvaranConfigurationDialog() override = default;
};

} // namespace common
} // namespace vantor
