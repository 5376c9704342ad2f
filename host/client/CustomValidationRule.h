#pragma once

#include "host/client/ValidationRule.h"

#include <functional>

namespace vantor {
namespace client {

// A rule given by a predicate: false means invalid.
class CustomValidationRule : public ValidationRule
{
public:
    CustomValidationRule(QWidget* widget, QString message, std::function<bool()> predicate, bool blocking = true,
                         int order = 0);

    bool isValid() const override;

private:
    std::function<bool()> predicate_;
};

} // namespace client
} // namespace vantor
