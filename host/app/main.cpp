// selvaran_host: a host on a SQLite file that loads the Selvaran plug-in.
// Commands come line by line on standard input (--help lists them).
#include "host/app/HostProgram.h"
#include "host/crypto/DatabaseHelper.h"

#include <QCommandLineParser>
#include <QDebug>
#include <QCoreApplication>
#include <QSslCertificate>
#include <QSettings>
#include <QSslConfiguration>
#include <QTextStream>

#include <iostream>
#include <memory>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    // The application object exists before any Qt settings, SSL or file call below.
    QCoreApplication app(argc, argv);
    // The organization and application names decide where the QSettings() calls below store the
    // timeout and company-admin-query values.
    QCoreApplication::setOrganizationName(QStringLiteral("Vantor"));
    QCoreApplication::setApplicationName(QStringLiteral("selvaran_host"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vantor host stand-in that loads the Selvaran plug-in.\n") +
                                     vantor::host::HostProgram::help());
    parser.addHelpOption();
    parser.addOption({"db", "SQLite database file.", "file", "selvaran-host.sqlite"});
    parser.addOption({"key-file", "Key file of stored passwords.", "file"});
    parser.addOption({"trust-ca", "Also trust this CA (PEM) for the HFEs' certificates.", "file"});
    parser.addOption({"timeout", "Time limit of one request to an HFE, in ms (kept in the server's settings).", "ms"});
    parser.addOption({"company-admin-query",
                      "Administrators act for companies through the company-admin query, where a group that manages "
                      "no company acts for every company: on or off (kept in the server's settings).",
                      "on|off"});
    parser.addOption({"plugin", "The Selvaran plug-in library (default: next to this program).", "file"});
    parser.addOption({"listen", "Serve remote calls and the plug-in's routes on this address:port (HTTPS).",
                      "address:port"});
    parser.addOption({"server-cert", "The server's certificate (PEM).", "file"});
    parser.addOption({"server-key", "The server's private key (PEM).", "file"});
    parser.addOption({"plain-http", "Serve plain HTTP instead of HTTPS (tests only)."});
    parser.addOption({"seed", "Fill an empty database with the demo data first."});
    parser.process(app);

    // The path is set before ensureKey, so the key is created or read at this path.
    if (parser.isSet("key-file"))
        vantor::common::DatabaseHelper::setKeyFilePath(parser.value("key-file"));
    // The host's password key exists from its first start on, so that a password typed
    // in any client can be stored (the key itself is never printed).
    try {
        // A missing or unusable key is only a warning; the host still starts.
        vantor::common::DatabaseHelper::ensureKey();
    } catch (std::exception const& e) {
        qWarning().noquote() << "selvaran_host: no password key, passwords cannot be stored:" << e.what();
    }
    // The certificates are added to the process-wide default SSL configuration, so later
    // connections that use it trust this CA. A file that yields no certificate exits with 2, like
    // the other option errors.
    if (parser.isSet("trust-ca")) {
        const auto authorities = QSslCertificate::fromPath(parser.value("trust-ca"));
        if (authorities.isEmpty()) {
            QTextStream(stderr) << "selvaran_host: no certificate in " << parser.value("trust-ca") << "\n";
            return 2;
        }
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(authorities);
        QSslConfiguration::setDefaultConfiguration(configuration);
    }

    if (parser.isSet("timeout")) {
        const int timeout = parser.value("timeout").toInt();
        if (timeout <= 0) {
            QTextStream(stderr) << "selvaran_host: --timeout needs a positive number of milliseconds\n";
            return 2;
        }
        // The timeout is kept in the persistent settings rather than in options, so it also
        // applies to later starts without --timeout.
        QSettings().setValue(QStringLiteral("SelvaranPlugin/RequestTimeoutMs"), timeout);
    }

    if (parser.isSet("company-admin-query")) {
        const QString value = parser.value("company-admin-query");
        if (value != QLatin1String("on") && value != QLatin1String("off")) {
            QTextStream(stderr) << "selvaran_host: --company-admin-query needs on or off\n";
            return 2;
        }
        // The value is stored as a bool: true for "on", false for "off".
        QSettings().setValue(QStringLiteral("Database/CompanyAdminQuery"), value == QLatin1String("on"));
    }

    vantor::host::HostProgram::Options options;
    options.databasePath = parser.value("db");
    options.seed = parser.isSet("seed");
    // Without --plugin, the library is looked for in the directory of this executable.
    options.pluginPath = parser.isSet("plugin")
                             ? parser.value("plugin")
                             : QCoreApplication::applicationDirPath() + QStringLiteral("/libselvaran_plugin.so");
    if (parser.isSet("listen")) {
        const QString listen = parser.value("listen");
        const int colon = listen.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const int port = colon > 0 ? listen.mid(colon + 1).toInt(&ok) : 0;
        if (!ok || port < 0 || port > 65535) {
            QTextStream(stderr) << "selvaran_host: --listen needs address:port (port 0: any free port)\n";
            return 2;
        }
        options.listenAddress = listen.left(colon);
        options.listenPort = static_cast<quint16>(port);
        // The certificate, key and plain-HTTP settings are taken only together with --listen.
        options.serverCertificate = parser.value("server-cert");
        options.serverKey = parser.value("server-key");
        options.plainHttp = parser.isSet("plain-http");
    }
    int status = 0;
    std::unique_ptr<vantor::host::HostProgram> started;
    try {
        // Any exception from start-up (plug-in, server or signal channel) is printed, and the
        // program exits with 1.
        started = std::make_unique<vantor::host::HostProgram>(options);
    } catch (std::exception const& e) {
        QTextStream(stderr) << "selvaran_host: " << e.what() << "\n";
        return 1;
    }
    {
        vantor::host::HostProgram& program = *started;
        // Standard input is read in a thread of its own; each line runs on the main thread.
        std::thread reader([&program] {
            std::string line;
            // Each line is queued to the program's thread, so execute runs on the main thread in
            // the order the lines were read.
            while (std::getline(std::cin, line)) {
                const QString text = QString::fromStdString(line);
                QMetaObject::invokeMethod(&program, [&program, text] { program.execute(text); }, Qt::QueuedConnection);
            }
            // End of input (for example a closed pipe) ends the event loop just as "quit" does.
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        });
        reader.detach();
        status = app.exec();
    }
    // The program is destroyed explicitly while the application object still exists, so its
    // teardown can still use Qt.
    started.reset();
    return status;
}
