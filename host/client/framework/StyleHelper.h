#pragma once

#include <QList>
#include <QVariant>

class QWidget;

namespace vantor {
namespace client {
namespace uihelper {

// Sets a dynamic property that the client's style sheet selects on; with repolish
// the widget's style is applied again at once.
void setStyleProperty(QWidget* widget, const char* name, QVariant const& value, bool repolish = true);
// The same on several widgets.
void setStyleProperty(QList<QWidget*> const& widgets, const char* name, QVariant const& value);

// The client's style sheet for the properties above: "dialog-header" headings,
// "invalid" widgets, the "highlight" default button.
QString clientStyleSheet();

} // namespace uihelper
} // namespace client
} // namespace vantor
