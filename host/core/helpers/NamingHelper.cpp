/*
 * Builds a user's display name from a template holding {first} and {last}, tells whether that
 * template puts the last name first, and normalizes and checks licence plates. Both name functions
 * go through effectiveFormat, so an empty format or one without placeholders acts as "{first}
 * {last}".
 */
#include "host/core/helpers/NamingHelper.h"

namespace vantor {
namespace common {

const QString NamingHelper::defaultNameFormat = QStringLiteral("{first} {last}");

namespace {

QString effectiveFormat(QString const& format)
{
    const bool hasPlaceholder =
        format.contains(QLatin1String("{first}")) || format.contains(QLatin1String("{last}"));
    return hasPlaceholder ? format : NamingHelper::defaultNameFormat;
}

} // namespace

QString NamingHelper::getUserNameInFormat(QString const& firstName, QString const& lastName, QString const& format)
{
    QString name = effectiveFormat(format);
    // One pass, so a name holding "{last}" is not expanded again.
    QString out;
    // Walks the effective format once: "{last} {first}" with Ana and Lee gives "Lee Ana"; with an
    // empty last name it gives " Ana", trimmed to "Ana".
    for (int i = 0; i < name.size();) {
        if (name.midRef(i).startsWith(QLatin1String("{first}"))) {
            out += firstName;
            // 7 and 6 are the lengths of "{first}" and "{last}".
            i += 7;
        } else if (name.midRef(i).startsWith(QLatin1String("{last}"))) {
            out += lastName;
            i += 6;
        } else {
            out += name.at(i++);
        }
    }
    return out.simplified();
}

bool NamingHelper::isLastNameFirst(QString const& format)
{
    const QString effective = effectiveFormat(format);
    const int first = effective.indexOf(QLatin1String("{first}"));
    const int last = effective.indexOf(QLatin1String("{last}"));
    // "{last}" alone counts as last first; the default format gives first 0 and last 8, so false.
    return last >= 0 && (first < 0 || last < first);
}

QString NamingHelper::standardizeLicensePlate(QString const& plate)
{
    QString out;
    for (QChar c : plate)
        if (!c.isSpace() && c != QLatin1Char('-'))
            out += c.toUpper();
    return out;
}

bool NamingHelper::validateLicensePlate(QString const& plate)
{
    for (QChar c : plate) {
        const ushort u = c.unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')))
            return false;
    }
    return true;
}

} // namespace common
} // namespace vantor
