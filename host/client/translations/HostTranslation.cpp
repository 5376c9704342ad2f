#include "host/client/translations/HostTranslation.h"

#include <QFile>

namespace vantor {
namespace host {

QString HostTranslation::path(QLocale const& locale)
{
    const QString language = locale.name().section(QLatin1Char('_'), 0, 0);
    const QString path = QStringLiteral(":/vantor_host/%1.qm").arg(language);
    return QFile::exists(path) ? path : QString();
}

} // namespace host
} // namespace vantor
