#pragma once

#include "host/core/services/HostEnvironment.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

class QTranslator;

namespace ioc {
class Injector;
}

namespace vantor {
namespace db {
class Selvaran_HFE;
}
namespace common {
class AuthenticationService;
class AuthorizatorRegistrar;
class BackendContext;
class EntityCacheService;
class PluginDispatchHandler;
class ServicePluginBase;
class UsersAPIService;
} // namespace common
namespace backend {
class CompanyAccessService;
}
namespace server {
class HostServer;
class IDispatcher;
} // namespace server

namespace host {

class ClientSessions;

// The host program: one SQLite file, the plug-in loaded with QPluginLoader and run
// through its hooks, commands read line by line from standard input (see help()).
//
// Start-up: the open-file limit raised to the hard limit (a warning when that stays
// below 4,096), the host's services and its main injector (published for the plug-in),
// the plug-in's load and identity, its translation for a Hungarian locale, its
// backend registration (modules, authorizator factory, replaced methods,
// dispatchers), the dispatchers enrolled with the authorizator registrar, the
// loaded-by-backend hook, the plug-in's routes, and the services started.
class HostProgram : public QObject
{
    Q_OBJECT

public:
    struct Options {
        QString databasePath;
        QString pluginPath;
        // Fills an empty database with the demo data before the plug-in starts.
        bool seed = false;
        // The host's server: no server when listenAddress is empty. HTTPS with the
        // certificate and key; plain HTTP only with plainHttp.
        QString listenAddress;
        quint16 listenPort = 0;
        QString serverCertificate;
        QString serverKey;
        bool plainHttp = false;
        // Open connections of one client address at most (0: no cap, the default), to the
        // server and, counted on their own, to the signal channel.
        int maxConnectionsPerPeer = 0;
    };

    // A host whose server or signal channel cannot start (its port in use, say): it has
    // said why in one line and stopped as at a quit, its database closed.
    struct NotStarted : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Throws NotStarted when the server or the signal channel cannot start,
    // std::runtime_error when the plug-in cannot be loaded or registered.
    explicit HostProgram(Options options);
    ~HostProgram() override;

    static QString help();

    // Stops taking work, lets running work end, closes the database (its write-ahead
    // log written back) and says so in one line. True when the database was closed
    // cleanly. Runs once; the destructor runs it when it has not run.
    bool shutdown();

public slots:
    // Runs one command line after those given before it; "quit" ends the application
    // and drops the lines after it.
    void execute(QString const& line);
    // Quit, end of input or a signal: stops taking commands; the application quits once
    // the running command (if any) has ended.
    void requestStop();

private:
    void runCommand(QString const& line);
    QStringList pending_;
    bool executing_ = false;
    bool quitting_ = false;
    void configure(QStringList const& arguments);
    void recordReads(QStringList const& arguments);
    void status();
    int waitingReads(std::shared_ptr<db::Selvaran_HFE> const& hfe);
    void say(QString const& text);

    Options options_;
    void loadPlugin();
    void enrolDispatcher(std::shared_ptr<server::IDispatcher> const& dispatcher);
    void startServer();
    void administrator(QStringList const& arguments);
    void login(QStringList const& arguments);
    void token(QStringList const& arguments);
    void users();

    std::shared_ptr<HostEnvironment> environment_;
    std::shared_ptr<common::BackendContext> backendContext_;
    std::shared_ptr<common::AuthorizatorRegistrar> registrar_;
    std::shared_ptr<common::UsersAPIService> usersService_;
    std::shared_ptr<common::AuthenticationService> authenticationService_;
    std::shared_ptr<backend::CompanyAccessService> companyAccessService_;
    std::shared_ptr<common::EntityCacheService> entityCacheService_;
    std::shared_ptr<ioc::Injector> mainInjector_;
    common::ServicePluginBase* plugin_ = nullptr;
    std::shared_ptr<ioc::Injector> pluginInjector_;
    // What the plug-in serves on the host's server: its dispatchers by service name
    // (enrolled with the authorizator registrar) and its HTTP routes in order.
    QMap<QString, std::shared_ptr<server::IDispatcher>> dispatchers_;
    QList<std::shared_ptr<common::PluginDispatchHandler>> routes_;
    QTranslator* translator_ = nullptr;
    // Serves the plug-in's dispatchers and routes (remote calls, worker data).
    std::unique_ptr<server::HostServer> server_;
    // Goes before the server: it reports clients gone to it.
    std::unique_ptr<ClientSessions> sessions_;
    bool stopped_ = false;
    bool closed_ = false;
};

} // namespace host
} // namespace vantor
