#pragma once

#include "host/client/framework/IUIComponentBase.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QToolBar;
class QWidget;

namespace vantor {
namespace common {

// A page of the host client's main window. Plug-ins add tool buttons to a page
// through its hooks.
class IPageBase : public virtual IUIComponentBase
{
public:
    // Asked whenever the page updates its tool bar: a text becomes the button's tool
    // tip; none leaves the button without one.
    using HeaderText = std::function<std::optional<QString>()>;

    ~IPageBase() override;

    // Adds a button that runs `action` when clicked and returns it. `icon` names the
    // button's picture (1 add, 2 edit, 3 reload, 6 delete, 45 settings; others get
    // none). `toolBar`: another tool bar of the page (null: the page's
    // own); `separated`: a separator goes before the button; `shortcuts` trigger it too.
    virtual QWidget* addToolButton(int icon, QString const& text, std::function<void()> action,
                                   HeaderText headerText = HeaderText(), QToolBar* toolBar = nullptr,
                                   bool separated = false, QList<QKeySequence> const& shortcuts = {}) = 0;
};

} // namespace common
} // namespace vantor
