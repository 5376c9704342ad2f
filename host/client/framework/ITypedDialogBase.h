#pragma once

#include "host/client/framework/IDialogBase.h"

namespace vantor {
namespace common {

// A dialog interface I with its meta object class Meta: the dialog's type is I, and
// the interface holds one Meta (made here, owned by IDialogBase).
template <typename I, typename Meta>
class ITypedDialogBase : public virtual IDialogBase
{
public:
    ITypedDialogBase() { setMeta(new Meta()); }
    ~ITypedDialogBase() override = default;

    std::type_index getDialogType() const override { return typeid(I); }
    Meta* meta() const { return static_cast<Meta*>(baseMeta()); }
};

} // namespace common
} // namespace vantor
