/*
 * Writes each Qt log message to stderr as one line: a local timestamp with its UTC offset, then
 * type, category and text. Debug messages are hidden unless asked for.
 */
#include "host/core/helpers/LogFormat.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <cstdio>

namespace vantor {
namespace host {

namespace {

void writeLine(QtMsgType type, QMessageLogContext const& context, QString const& message)
{
    const QString line = LogFormat::isoWithOffset(QDateTime::currentDateTime()) + QLatin1Char(' ') +
                         qFormatLogMessage(type, context, message);
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    // A fatal message ends the process once its line is written.
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

QString LogFormat::pattern()
{
    return QStringLiteral("%{type} %{category}: %{message}");
}

QString LogFormat::isoWithOffset(QDateTime const& time)
{
    if (!time.isValid())
        return QString();
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

void LogFormat::install(bool verbose)
{
    // A pattern set in the environment stays in force, together with Qt's own handler.
    if (qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN")) {
        qSetMessagePattern(pattern());
        qInstallMessageHandler(writeLine);
    }
    // Debug output stays on when verbose, or when logging rules come from the environment.
    if (!verbose && qEnvironmentVariableIsEmpty("QT_LOGGING_RULES") && qEnvironmentVariableIsEmpty("QT_LOGGING_CONF"))
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
}

} // namespace host
} // namespace vantor
