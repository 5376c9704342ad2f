#pragma once

#include <QRegularExpression>
#include <QString>

namespace vantor {
namespace client {

// A pattern a line edit's whole text must match.
class RegexValidation
{
public:
    explicit RegexValidation(QString const& pattern);

    static RegexValidation notEmpty();
    static RegexValidation integer();
    static RegexValidation httpUrl();

    // The card dialog's expressions: texts of 2 to 50 or 3 to 50 characters (not
    // only blanks), at most 50 characters (empty allowed), a PIN of 4 to 8 digits or
    // nothing, an e-mail address or nothing, a phone number or nothing.
    static const RegexValidation REGEX_CUSTOM_2_50;
    static const RegexValidation REGEX_CUSTOM_3_50;
    static const RegexValidation REGEX_CUSTOM_MAX_50;
    static const RegexValidation REGEX_CODE_4_8_OPTIONAL;
    static const RegexValidation REGEX_EMAIL_OPTIONAL;
    static const RegexValidation REGEX_PHONENUMBER_OPTIONAL;

    bool matches(QString const& text) const;
    QString pattern() const { return expression_.pattern(); }

private:
    QRegularExpression expression_;
};

} // namespace client
} // namespace vantor
