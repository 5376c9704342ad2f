/*
 * Decides whether a rule is checked at all: only while its widget still exists, is enabled and is
 * visible within its window.
 */
#include "host/client/framework/ValidationRule.h"

namespace vantor {
namespace client {

ValidationRule::ValidationRule(QWidget* widget, QString message, bool blocking, int order)
    : widget_(widget), message_(std::move(message)), blocking_(blocking), order_(order)
{
}

ValidationRule::~ValidationRule() = default;

bool ValidationRule::applies() const
{
    if (!widget_)
        return false;
    return widget_->isEnabled() && widget_->isVisibleTo(widget_->window());
}

bool ValidationRule::check() const
{
    // A rule that does not apply passes without calling isValid.
    return !applies() || isValid();
}

} // namespace client
} // namespace vantor
