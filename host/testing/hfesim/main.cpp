// hfesim: an HFE on loopback for trying the plug-in by hand.
//   hfesim --port 8443 --cert server.crt --key server.key --ca ca.crt [--mode ok|error|hang|drop]
//          [--status 500] [--chunked] [--idle-timeout ms]
// Test material: host/testing/hfesim/make-test-certs.sh DIR
#include "host/testing/hfesim/HfeSimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <csignal>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hfesim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("HFE simulator: HTTPS on 127.0.0.1 with client certificates."));
    parser.addHelpOption();
    parser.addOptions({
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
    QTextStream err(stderr);
    // Every command-line error exits with 2, as the host's programs do.
    if (!parser.parse(app.arguments())) {
        err << "hfesim: " << parser.errorText() << "\n";
        return 2;
    }
    // --help, and --help-all with Qt's own options: the help, exit 0.
    parser.process(app);

    vantor::hfesim::HfeSimulator::Options options;
    options.certificatePath = parser.value("cert");
    options.keyPath = parser.value("key");
    options.caPath = parser.value("ca");
    options.requireClientCertificate = !parser.isSet("no-client-cert");
    options.plainHttp = parser.isSet("plain");
    options.chunkedReplies = parser.isSet("chunked");
    bool idleOk = false;
    options.idleTimeoutMs = parser.value("idle-timeout").toInt(&idleOk);
    if (!idleOk || options.idleTimeoutMs < 0) {
        err << "hfesim: the idle time-out must be a number of milliseconds, 0 or more\n";
        return 2;
    }
    bool portOk = false;
    const uint port = parser.value("port").toUInt(&portOk);
    if (!portOk || port > 65535) {
        err << "hfesim: the port must be a number from 0 to 65535\n";
        return 2;
    }
    options.port = static_cast<quint16>(port);
    bool statusOk = false;
    options.errorStatus = parser.value("status").toInt(&statusOk);
    if (!statusOk || options.errorStatus < 100 || options.errorStatus > 599) {
        err << "hfesim: the status must be between 100 and 599\n";
        return 2;
    }
    if (!vantor::hfesim::HfeSimulator::parseMode(parser.value("mode"), &options.mode)) {
        err << "hfesim: unknown mode " << parser.value("mode") << "\n";
        return 2;
    }
    if (!options.plainHttp && (options.certificatePath.isEmpty() || options.keyPath.isEmpty())) {
        err << "hfesim: --cert and --key are required (or --plain)\n";
        return 2;
    }
    if (!options.plainHttp && options.requireClientCertificate && options.caPath.isEmpty()) {
        err << "hfesim: --ca is required (or --no-client-cert or --plain)\n";
        return 2;
    }

    vantor::hfesim::HfeSimulator simulator(options);
    simulator.setObserver([](vantor::hfesim::RecordedRequest const& request) {
        QTextStream out(stdout);
        out << request.method << ' ' << request.path << " (" << request.body.size() << " bytes, client \""
            << request.clientCertificateSubject << "\")\n"
            << QString::fromUtf8(request.body) << "\n";
        out.flush();
    });
    QString error;
    if (!simulator.start(&error)) {
        err << "hfesim: " << error << "\n";
        return 1;
    }
    QTextStream(stdout) << "hfesim: listening on " << simulator.baseUrl() << "\n" << Qt::flush;
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    const int rc = app.exec();
    simulator.stop();
    return rc;
}
