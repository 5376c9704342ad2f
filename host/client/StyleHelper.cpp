/*
 * Sets a dynamic property on a widget and optionally re-applies its style, so that style-sheet
 * selectors on that property take effect.
 */
#include "host/client/StyleHelper.h"

#include <QStyle>
#include <QWidget>

namespace vantor {
namespace client {
namespace uihelper {

void setStyleProperty(QWidget* widget, const char* name, QVariant const& value, bool repolish)
{
    if (!widget)
        return;
    // An unchanged value returns early and skips the repolish.
    if (widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    if (repolish) {
        // Property selectors are evaluated when the widget is polished, so unpolish followed by
        // polish applies them again.
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }
}

} // namespace uihelper
} // namespace client
} // namespace vantor
