/*
 * Holds a regular expression that must match an entire text, and provides factories for non-blank,
 * integer and http(s) URL patterns.
 */
#include "host/client/RegexValidation.h"

namespace vantor {
namespace client {

// Anchoring forces a whole-text match. For example, integer() rejects "12a" because \d+ cannot
// cover the "a".
RegexValidation::RegexValidation(QString const& pattern)
    : expression_(QRegularExpression::anchoredPattern(pattern))
{
}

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
    // An invalid pattern rejects every text.
    return expression_.isValid() && expression_.match(text).hasMatch();
}

} // namespace client
} // namespace vantor
