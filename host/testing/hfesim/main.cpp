// hfesim: an HFE on loopback for trying the plug-in by hand.
//   hfesim --port 8443 --cert server.crt --key server.key --ca ca.crt [--mode ok|error|hang|drop]
//          [--status 500] [--chunked] [--idle-timeout ms]
// Test material: host/testing/hfesim/make-test-certs.sh DIR
#include "host/testing/hfesim/HfeSimulator.h"
#include "host/testing/hfesim/SimulatorCommandLine.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hfesim"));
    vantor::hfesim::SimulatorCommandLine commandLine;
    const auto reading = commandLine.read(app.arguments());
    using Outcome = vantor::hfesim::SimulatorCommandLine::Reading::Outcome;
    QTextStream err(stderr);
    if (reading.outcome == Outcome::Error) {
        err << "hfesim: " << reading.error << "\n";
        return reading.exitStatus;
    }
    if (reading.outcome == Outcome::Help)
        commandLine.showHelp(app);

    vantor::hfesim::HfeSimulator simulator(reading.options);
    simulator.setObserver([](vantor::hfesim::RecordedRequest const& request) {
        QTextStream out(stdout);
        out << request.method << ' ' << request.path << " (" << request.body.size() << " bytes, client \""
            << request.clientCertificateSubject << "\")\n"
            << QString::fromUtf8(request.body) << "\n";
        out.flush();
    });
    // It cannot start: a file it cannot read or use, a port in use.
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
