// selvaran_host: a host on a SQLite file with the Selvaran synchronisation service.
// Commands come line by line on standard input (--help lists them).
#include "host/app/HostProgram.h"
#include "host/crypto/DatabaseHelper.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTextStream>

#include <iostream>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vantor"));
    QCoreApplication::setApplicationName(QStringLiteral("selvaran_host"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vantor host stand-in with the Selvaran plug-in's service.\n") +
                                     vantor::host::HostProgram::help());
    parser.addHelpOption();
    parser.addOption({"db", "SQLite database file.", "file", "selvaran-host.sqlite"});
    parser.addOption({"key-file", "Key file of stored passwords.", "file"});
    parser.addOption({"trust-ca", "Also trust this CA (PEM) for the HFEs' certificates.", "file"});
    parser.addOption({"timeout", "Time limit of one request to an HFE, in ms.", "ms", "10000"});
    parser.process(app);

    if (parser.isSet("key-file"))
        vantor::common::DatabaseHelper::setKeyFilePath(parser.value("key-file"));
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

    vantor::host::HostProgram::Options options;
    options.databasePath = parser.value("db");
    options.requestTimeoutMs = parser.value("timeout").toInt();
    int status = 0;
    {
        vantor::host::HostProgram program(options);
        // Standard input is read in a thread of its own; each line runs on the main thread.
        std::thread reader([&program] {
            std::string line;
            while (std::getline(std::cin, line)) {
                const QString text = QString::fromStdString(line);
                QMetaObject::invokeMethod(&program, [&program, text] { program.execute(text); }, Qt::QueuedConnection);
            }
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        });
        reader.detach();
        status = app.exec();
    }
    return status;
}
