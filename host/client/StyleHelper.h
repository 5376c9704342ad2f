#pragma once

#include <QVariant>

class QWidget;

namespace vantor {
namespace client {
namespace uihelper {

// Sets a dynamic property that the client's style sheet selects on; with repolish
// the widget's style is applied again at once.
void setStyleProperty(QWidget* widget, const char* name, QVariant const& value, bool repolish = true);

} // namespace uihelper
} // namespace client
} // namespace vantor
