/*
 * Checks that a text matches a pattern in full, because each pattern is anchored at both ends.
 * Shared instances and factory functions supply the patterns the forms use.
 */
#include "host/client/framework/RegexValidation.h"

namespace vantor {
namespace client {

// With anchoring, "\d+" tested against "12a" fails instead of matching its "12".
RegexValidation::RegexValidation(QString const& pattern)
    : expression_(QRegularExpression::anchoredPattern(pattern))
{
}

// The lookahead needs at least one non-blank character, and [\s\S] counts any character including
// newlines. So "  " fails and " a" passes.
const RegexValidation RegexValidation::REGEX_CUSTOM_2_50(QStringLiteral("(?=.*\\S)[\\s\\S]{2,50}"));
const RegexValidation RegexValidation::REGEX_CUSTOM_3_50(QStringLiteral("(?=.*\\S)[\\s\\S]{3,50}"));
const RegexValidation RegexValidation::REGEX_CUSTOM_MAX_50(QStringLiteral("[\\s\\S]{0,50}"));
// The trailing ? lets an empty text pass, while "123" fails.
const RegexValidation RegexValidation::REGEX_CODE_4_8_OPTIONAL(QStringLiteral("(\\d{4,8})?"));
const RegexValidation RegexValidation::REGEX_EMAIL_OPTIONAL(
    QStringLiteral("([A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*\\.[A-Za-z]{2,})?"));
const RegexValidation RegexValidation::REGEX_PHONENUMBER_OPTIONAL(QStringLiteral("(\\+?[0-9 ()/-]{3,20})?"));

RegexValidation RegexValidation::notEmpty()
{
    return RegexValidation(QStringLiteral(".*\\S.*"));
}

RegexValidation RegexValidation::integer()
{
    return RegexValidation(QStringLiteral("[+-]?\\d+"));
}

RegexValidation RegexValidation::httpUrl()
{
    return RegexValidation(QStringLiteral("https?://\\S+"));
}

bool RegexValidation::matches(QString const& text) const
{
    // An invalid pattern makes every text fail rather than pass.
    return expression_.isValid() && expression_.match(text).hasMatch();
}

} // namespace client
} // namespace vantor
