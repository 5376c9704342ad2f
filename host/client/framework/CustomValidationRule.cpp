/*
 * Turns a predicate into a validation rule. The second constructor takes its arguments in another
 * order, always blocks, and sets whether a failing rule marks its widget.
 */
#include "host/client/framework/CustomValidationRule.h"

namespace vantor {
namespace client {

CustomValidationRule::CustomValidationRule(QWidget* widget, QString message, std::function<bool()> predicate,
                                           bool blocking, int order)
    : ValidationRule(widget, std::move(message), blocking, order), predicate_(std::move(predicate))
{
}

CustomValidationRule::CustomValidationRule(QWidget* widget, std::function<bool()> predicate, QString message,
                                           bool marked, int order)
    : CustomValidationRule(widget, std::move(message), std::move(predicate), true, order)
{
    setMarksWidget(marked);
}

bool CustomValidationRule::isValid() const
{
    // An empty predicate counts as valid, so a rule built without one never fails.
    return !predicate_ || predicate_();
}

} // namespace client
} // namespace vantor
