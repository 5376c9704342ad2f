/*
 * Finds the host's translation files among the :/vantor_host resources.
 */
#include "host/client/translations/HostTranslation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantor {
namespace host {

QString HostTranslation::path(QLocale const& locale)
{
    // Only the language part counts: "hu_HU" becomes "hu", giving the path ":/vantor_host/hu.qm".
    const QString language = locale.name().section(QLatin1Char('_'), 0, 0);
    const QString path = QStringLiteral(":/vantor_host/%1.qm").arg(language);
    return QFile::exists(path) ? path : QString();
}

QStringList HostTranslation::languages()
{
    QStringList names;
    const QDir folder(QStringLiteral(":/vantor_host"));
    // Sorted by name; "hu.qm" gives "hu".
    for (auto const& file : folder.entryInfoList({QStringLiteral("*.qm")}, QDir::Files, QDir::Name))
        names << file.completeBaseName();
    return names;
}

} // namespace host
} // namespace vantor
