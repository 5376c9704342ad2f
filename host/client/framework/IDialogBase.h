#pragma once

#include "host/client/framework/IDialogBaseMeta.h"
#include "host/client/framework/IUIComponentBase.h"

#include <memory>

class QDialog;

namespace vantor {
namespace common {

// The host's dialog interface. A dialog's component type is its dialog interface's
// type; the UI factory creates dialogs by that type. The interface owns the dialog's
// meta object (made by the typed base).
class IDialogBase : public virtual IUIComponentBase
{
public:
    ~IDialogBase() override;

    std::type_index getComponentType() const override { return getDialogType(); }
    // Locks, loads and sets the dialog up; false when it cannot be shown (the dialog
    // has told the user why).
    virtual bool initialize() = 0;
    virtual QDialog* dialog() = 0;
    virtual void setWindowFocus() = 0;
    virtual std::type_index getDialogType() const { return typeid(void); }

    details::IDialogBaseMeta* baseMeta() const { return meta_.get(); }

protected:
    void setMeta(details::IDialogBaseMeta* meta) { meta_.reset(meta); }

private:
    std::unique_ptr<details::IDialogBaseMeta> meta_;
};

} // namespace common
} // namespace vantor
