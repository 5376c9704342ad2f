#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace vantor {
namespace client {

// One validation rule of a dialog, tied to the widget it is about. A rule whose widget
// is hidden (also inside a hidden page) or disabled is not checked. Blocking rules
// keep the dialog from being accepted; rules are reported in ascending order.
class ValidationRule
{
public:
    ValidationRule(QWidget* widget, QString message, bool blocking = true, int order = 0);
    virtual ~ValidationRule();

    // True when the rule holds (or is not checked).
    bool check() const;
    bool applies() const;
    virtual bool isValid() const = 0;

    QWidget* widget() const { return widget_; }
    QString const& message() const { return message_; }
    bool isBlocking() const { return blocking_; }
    int order() const { return order_; }
    // Whether a failing rule marks its widget (style property "invalid"); default yes.
    bool marksWidget() const { return marksWidget_; }
    void setMarksWidget(bool marks) { marksWidget_ = marks; }

private:
    QPointer<QWidget> widget_;
    QString message_;
    bool blocking_;
    int order_;
    bool marksWidget_ = true;
};

} // namespace client
} // namespace vantor
