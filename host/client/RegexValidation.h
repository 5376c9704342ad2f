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

    bool matches(QString const& text) const;
    QString pattern() const { return expression_.pattern(); }

private:
    QRegularExpression expression_;
};

} // namespace client
} // namespace vantor
