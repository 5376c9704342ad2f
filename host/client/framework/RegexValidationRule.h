#pragma once

#include "host/client/framework/RegexValidation.h"
#include "host/client/framework/ValidationRule.h"

#include <QLineEdit>

namespace vantor {
namespace client {

// A line edit's text against a pattern.
class RegexValidationRule : public ValidationRule
{
public:
    RegexValidationRule(QLineEdit* edit, QString message, RegexValidation validation, bool blocking = true,
                        int order = 0);

    // The card dialog's form: marked = whether a failing rule marks its line edit.
    RegexValidationRule(QLineEdit* edit, RegexValidation validation, bool marked, QString message, bool blocking,
                        int order);

    bool isValid() const override;

private:
    QPointer<QLineEdit> edit_;
    RegexValidation validation_;
};

} // namespace client
} // namespace vantor
