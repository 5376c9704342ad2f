/*
 * Sets the dynamic properties that the client's style sheet selects on, and supplies that sheet. A
 * changed property only shows once the widget's style is unpolished and polished again, which
 * setStyleProperty does when asked.
 */
#include "host/client/framework/StyleHelper.h"

#include <QStyle>
#include <QWidget>

namespace vantor {
namespace client {
namespace uihelper {

void setStyleProperty(QWidget* widget, const char* name, QVariant const& value, bool repolish)
{
    if (!widget)
        return;
    // An unchanged value returns early, so repeated validation passes cost no repolish.
    if (widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    if (repolish) {
        // Qt does not re-evaluate property selectors by itself; unpolish then polish applies the
        // sheet anew.
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }
}

void setStyleProperty(QList<QWidget*> const& widgets, const char* name, QVariant const& value)
{
    for (auto widget : widgets)
        setStyleProperty(widget, name, value, true);
}

QString clientStyleSheet()
{
    return QStringLiteral(
        "QLabel[dialog-header=\"h3\"] { font-weight: bold; }\n"
        "QLineEdit[invalid=\"true\"], QAbstractItemView[invalid=\"true\"] { border: 1px solid #c62828; }\n"
        "QPushButton[highlight=\"default\"] { background-color: #1e6fb8; color: white; border: 1px solid #185a96;"
        " border-radius: 3px; padding: 4px 14px; }\n"
        "QPushButton[highlight=\"default\"]:disabled { background-color: #9dbcd9; }\n");
}

} // namespace uihelper
} // namespace client
} // namespace vantor
