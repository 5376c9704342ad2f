#pragma once

#include <QString>

namespace vantor {
namespace common {

// Names and licence plates as the host shows and stores them.
class NamingHelper
{
public:
    // The name-format setting's text: "{first}" and "{last}" stand for the first and
    // last name, e.g. "{last} {first}". The default is "{first} {last}".
    static const QString defaultNameFormat;

    // The user's name in the format: placeholders replaced, white space collapsed and
    // trimmed (so a missing part leaves no stray blank). An empty format, or one
    // without placeholders, is the default format.
    static QString getUserNameInFormat(QString const& firstName, QString const& lastName, QString const& format);
    // Whether the format puts the last name before the first name.
    static bool isLastNameFirst(QString const& format);

    // A plate as stored: upper case, without blanks and hyphens.
    static QString standardizeLicensePlate(QString const& plate);
    // Whether a standardized plate holds only letters A-Z and digits (empty is valid).
    static bool validateLicensePlate(QString const& plate);
};

} // namespace common
} // namespace vantor
