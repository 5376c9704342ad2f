#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <memory>

namespace ioc {
class Injector;
}
namespace vexo {
namespace common {
class AsyncTaskService;
}
} // namespace vexo

namespace vantor {
namespace common {
class ISelvaranAPIService;
class ServerControlService;
} // namespace common
namespace remote {
class SignalClient;
}

namespace host {

class ClientModule;

// The console client: logs in to the host server, runs commands through the service
// proxy, logs out. Results go to standard output, one line each.
class ClientProgram : public QObject
{
    Q_OBJECT

public:
    struct Options {
        QString serverUrl;
        QString caCertificateFile;
        QString userName;
        QString password;
        int companyId = -1;
        QString pluginPath;
    };

    explicit ClientProgram(Options options);
    ~ClientProgram() override;

    static QString help();

    // Logs in and opens the signal channel; false (with the reason printed) on failure.
    bool start();
    // Runs the commands in order; the exit status (0: all succeeded).
    int run(QStringList commands);
    // Why the commands cannot run (unknown command, missing or bad number), or empty:
    // checked before logging in.
    static QString checkCommands(QStringList const& commands);
    void stop();

private slots:
    void configUpdated();

private:
    bool getConfig();
    bool healthCheck(int hfeId, int cancelAfterMs);
    bool synchronize();
    bool watch(int seconds);
    void say(QString const& text);
    // An error, in words, to standard error.
    void complain(QString const& text);

    Options options_;
    std::shared_ptr<vexo::common::AsyncTaskService> taskService_;
    std::shared_ptr<common::ServerControlService> server_;
    std::shared_ptr<remote::SignalClient> signalClient_;
    std::unique_ptr<ClientModule> module_;
    std::shared_ptr<ioc::Injector> injector_;
    std::shared_ptr<common::ISelvaranAPIService> service_;
    QTextStream out_;
    int received_ = 0;
};

} // namespace host
} // namespace vantor
