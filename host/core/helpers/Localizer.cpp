/*
 * Picks a display text from a caller's translator first, then from Qt's translation tables.
 */
#include "host/core/helpers/Localizer.h"

#include <QCoreApplication>

namespace vantor {
namespace common {

QString Localizer::localize(QString const& text, const char* context, Translator const& translator)
{
    if (translator) {
        const QString translated = translator(text);
        // An empty answer counts as none and falls through.
        if (!translated.isEmpty())
            return translated;
    }
    // Kept in a local so the bytes outlive the translate call.
    const QByteArray source = text.toUtf8();
    return QCoreApplication::translate(context, source.constData());
}

} // namespace common
} // namespace vantor
