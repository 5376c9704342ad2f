/*
 * Checks existence before kind, so a missing path reports "no such file" rather than "not a
 * readable file"; empty means readable.
 */
#include "host/core/helpers/ReadableFile.h"

#include <QFileInfo>

namespace vantor {
namespace host {
namespace ReadableFile {

QString problem(QString const& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("no such file");
    if (!info.isFile() || !info.isReadable())
        return QStringLiteral("not a readable file");
    return QString();
}

} // namespace ReadableFile
} // namespace host
} // namespace vantor
