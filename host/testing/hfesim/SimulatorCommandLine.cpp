/*
 * Turns hfesim's arguments into a Reading: start options for the simulator, a request for help, or
 * an error message with the usage exit status. The constructor declares every option and its
 * default on the member parser. read() parses and checks the options, and showHelp() reuses the
 * same parser to print the help, so read() has to run before showHelp(). Nothing here opens the
 * certificate files or binds the port; HfeSimulator::start() does that.
 */
#include "host/testing/hfesim/SimulatorCommandLine.h"

#include <QCoreApplication>

namespace vantor {
namespace hfesim {

namespace {

// Every refusal carries usageErrorStatus (2) and leaves the options at their defaults, so main()
// only prints the error and returns that status.
SimulatorCommandLine::Reading refuse(QString const& error)
{
    SimulatorCommandLine::Reading refused;
    refused.outcome = SimulatorCommandLine::Reading::Outcome::Error;
    refused.error = error;
    refused.exitStatus = SimulatorCommandLine::usageErrorStatus;
    return refused;
}

} // namespace

SimulatorCommandLine::SimulatorCommandLine()
{
    parser_.setApplicationDescription(
        QStringLiteral("HFE simulator: HTTPS on 127.0.0.1 with client certificates."));
    parser_.addHelpOption();
    // Entries with a value name take a value, and where a fourth field is given it is the default;
    // the others are flags read with isSet(). A run with no options therefore asks for port 8443,
    // mode ok and status 500.
    parser_.addOptions({
        {"port", "Port to listen on (0: any).", "port", "8443"},
        {"cert", "Server certificate (PEM).", "file"},
        {"key", "Server private key (PEM).", "file"},
        {"ca", "CA whose client certificates are accepted (PEM).", "file"},
        {"mode", "Answer: ok (200), error (the error status), hang, drop.", "mode", "ok"},
        {"status", "The error status of --mode error (a 3xx redirects).", "status", "500"},
        {"chunked", "Answer in chunked transfer coding."},
        {"idle-timeout", "Close connections idle this many milliseconds (0: never).", "ms", "0"},
        {"no-client-cert", "Do not demand a client certificate."},
        {"plain", "Plain HTTP instead of HTTPS."},
    });
}

SimulatorCommandLine::Reading SimulatorCommandLine::read(QStringList const& arguments)
{
    // A parse failure, such as an unknown option or a missing value, is refused with the parser's
    // own text.
    if (!parser_.parse(arguments))
        return refuse(parser_.errorText());
    // The help goes before every other check, as with Qt's own handling of it.
    if (parser_.isSet(QStringLiteral("help")) || parser_.isSet(QStringLiteral("help-all"))) {
        Reading help;
        help.outcome = Reading::Outcome::Help;
        return help;
    }
    if (!parser_.positionalArguments().isEmpty())
        return refuse(QStringLiteral("unexpected argument %1").arg(parser_.positionalArguments().first()));

    HfeSimulator::Options options;
    options.certificatePath = parser_.value("cert");
    options.keyPath = parser_.value("key");
    options.caPath = parser_.value("ca");
    options.requireClientCertificate = !parser_.isSet("no-client-cert");
    options.plainHttp = parser_.isSet("plain");
    options.chunkedReplies = parser_.isSet("chunked");
    // toInt() fails on text such as "abc", which is refused just like a negative number; 0 passes.
    bool idleOk = false;
    options.idleTimeoutMs = parser_.value("idle-timeout").toInt(&idleOk);
    if (!idleOk || options.idleTimeoutMs < 0)
        return refuse(QStringLiteral("the idle time-out must be 0 or more milliseconds (0: never)"));
    bool portOk = false;
    // Parsing as unsigned refuses "-1" at once, and the bound keeps the cast below lossless:
    // "70000" parses but is refused, while "65535" fits a quint16.
    const uint port = parser_.value("port").toUInt(&portOk);
    if (!portOk || port > 65535)
        return refuse(QStringLiteral("the port must be a number from 0 to 65535"));
    options.port = static_cast<quint16>(port);
    bool statusOk = false;
    options.errorStatus = parser_.value("status").toInt(&statusOk);
    // The status is checked even when the mode is not error, so "--status 42" is refused in every
    // mode.
    if (!statusOk || options.errorStatus < 100 || options.errorStatus > 599)
        return refuse(QStringLiteral("the status must be between 100 and 599"));
    if (!HfeSimulator::parseMode(parser_.value("mode"), &options.mode))
        return refuse(QStringLiteral("unknown mode %1").arg(parser_.value("mode")));
    // --plain skips both certificate checks; without it, the CA is needed only while client
    // certificates are demanded.
    if (!options.plainHttp && (options.certificatePath.isEmpty() || options.keyPath.isEmpty()))
        return refuse(QStringLiteral("--cert and --key are required (or --plain)"));
    if (!options.plainHttp && options.requireClientCertificate && options.caPath.isEmpty())
        return refuse(QStringLiteral("--ca is required (or --no-client-cert or --plain)"));

    Reading start;
    start.outcome = Reading::Outcome::Start;
    start.options = options;
    return start;
}

void SimulatorCommandLine::showHelp(QCoreApplication const& application)
{
    // process() prints the help of --help, or of --help-all with Qt's own options, and
    // exits with 0.
    parser_.process(application);
    parser_.showHelp(0);
}

} // namespace hfesim
} // namespace vantor
