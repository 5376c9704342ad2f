/*
 * Ties a line edit to a RegexValidation. The rule holds only while the edit still exists and its
 * whole current text matches.
 */
#include "host/client/framework/RegexValidationRule.h"

namespace vantor {
namespace client {

RegexValidationRule::RegexValidationRule(QLineEdit* edit, QString message, RegexValidation validation, bool blocking,
                                         int order)
    : ValidationRule(edit, std::move(message), blocking, order), edit_(edit), validation_(std::move(validation))
{
}

RegexValidationRule::RegexValidationRule(QLineEdit* edit, RegexValidation validation, bool marked, QString message,
                                         bool blocking, int order)
    : RegexValidationRule(edit, std::move(message), std::move(validation), blocking, order)
{
    // Runs after the delegated constructor has built the base rule.
    setMarksWidget(marked);
}

bool RegexValidationRule::isValid() const
{
    // edit_ is a QPointer, so a deleted edit reads as null and the rule fails.
    return edit_ && validation_.matches(edit_->text());
}

} // namespace client
} // namespace vantor
