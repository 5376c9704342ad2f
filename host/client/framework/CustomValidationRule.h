#pragma once

#include "host/client/framework/ValidationRule.h"

#include <functional>

namespace vantor {
namespace client {

// A rule given by a predicate: false means invalid.
class CustomValidationRule : public ValidationRule
{
public:
    CustomValidationRule(QWidget* widget, QString message, std::function<bool()> predicate, bool blocking = true,
                         int order = 0);

    // The card dialog's form: marked = whether a failing rule marks its widget; such a
    // rule blocks accepting.
    CustomValidationRule(QWidget* widget, std::function<bool()> predicate, QString message, bool marked, int order);

    bool isValid() const override;

private:
    std::function<bool()> predicate_;
};

} // namespace client
} // namespace vantor
