/*
 * Reads /proc/self/status line by line and returns the number on its VmHWM line, or -1 when the
 * file cannot be opened or has no such line.
 */
#include "tests/host/support/ProcessMemory.h"

#include <QByteArray>
#include <QFile>

namespace vantor {
namespace testing {

long ProcessMemory::peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace testing
} // namespace vantor
