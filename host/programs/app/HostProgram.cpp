/*
 * Runs a host as a console program whose work is driven by lines on standard input. The
 * constructor raises the open-file limit, opens the host environment on the database, optionally
 * seeds demo data, builds the shared services and publishes them through the main injector, loads
 * the plug-in, starts the HTTP server and the clients' signal channel, and finally initializes the
 * lifecycle services. Input lines go through execute, which queues them so that a command running
 * a local event loop ends before the next one starts; runCommand then picks the command's method.
 * shutdown tears everything down in reverse order and closes the database; it runs only once, and
 * later calls return the first call's result.
 */
#include "host/programs/app/HostProgram.h"

#include "host/programs/app/ConfigureCheck.h"
#include "host/core/helpers/LogFormat.h"
#include "host/core/services/EventTypeInfo.h"
#include "host/net/web/RequestOutcomes.h"

#include "di/Injector.h"
#include "host/core/api/AuthorizatorRegistrar.h"
#include "host/core/api/IAuthorizationSubject.h"
#include "host/net/auth/AuthenticationService.h"
#include "host/client/dispatchers/ClientServiceDispatchers.h"
#include "host/core/crypto/DatabaseHelper.h"
#include "host/testing/seed/DemoSeed.h"
#include "host/net/dispatcher/IDispatcher.h"
#include "host/core/entity/Entities.h"
#include "host/core/entity/EventQuery.h"
#include "host/core/entity/UserQuery.h"
#include "host/plugin/BackendContext.h"
#include "host/plugin/IBackendPlugin.h"
#include "host/plugin/MainInjector.h"
#include "host/plugin/PluginLoader.h"
#include "host/plugin/ServicePluginBase.h"
#include "host/net/server/HostServer.h"
#include "host/net/server/ListenAddress.h"
#include "host/programs/session/ClientSessions.h"
#include "host/programs/session/DirectoryRoutes.h"
#include "host/net/server/PluginDispatchHandler.h"
#include "host/core/services/CompanyAccessService.h"
#include "host/core/services/EntityCacheService.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/IEventControlService.h"
#include "host/core/services/ILifecycleService.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/client/users/UsersAPIService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QHostAddress>
#include <QLocale>
#include <QRegularExpression>
#include <QTextStream>
#include <QTranslator>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <sys/resource.h>

namespace vantor {
namespace host {

namespace {
// External id of the demo worker: configure creates a user with it when there is none, and read
// records its card reads for the first user that has it.
const QString workerExternalId = QStringLiteral("4711");
// The serial number of the HFE that configure makes and later updates.
const QString configuredSerial = QStringLiteral("HFE-1");

// Below this many open files the host is worth a warning: each connection to its server
// holds one, beside the database's and the plug-in's.
constexpr rlim_t openFilesWanted = 4096;

// Raises the soft limit of open files to the hard one; the soft limit in effect then (0
// when it cannot be read).
rlim_t raiseOpenFileLimit()
{
    struct rlimit limit {};
    // When the limit cannot be read, 0 is returned, and the constructor takes that as unknown and
    // does not warn.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    // A raise is tried only when the soft limit is below the hard one. For example, soft 1024 and
    // hard 524288 sets the soft limit to 524288 and returns it; if setrlimit fails, the old soft
    // limit of 1024 is returned instead.
    if (limit.rlim_cur != limit.rlim_max) {
        struct rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            return raised.rlim_cur;
    }
    return limit.rlim_cur;
}

// The URL of a server on the address --listen gave, with the address it is bound to when
// that is a name: "https://localhost:8444 ([::1]:8444)".
QString withBoundAddress(QString const& given, QString const& url, QString const& bound, quint16 port)
{
    if (!QHostAddress(given).isNull())
        return url;
    return QStringLiteral("%1 (%2)").arg(url, server::ListenAddress::withPort(bound, port));
}

} // namespace

HostProgram::HostProgram(Options options) : options_(std::move(options))
{
    // The warning only appears when the limit is known and below 4096. A hard limit of 1024, for
    // example, gives a warning naming 1024 and 4096.
    const rlim_t openFiles = raiseOpenFileLimit();
    if (openFiles > 0 && openFiles < openFilesWanted)
        qWarning().noquote() << QStringLiteral("HostProgram: open files limited to %1; the server holds fewer "
                                               "connections at once than it could (raise the hard limit, ulimit -Hn, "
                                               "to %2 or more)")
                                    .arg(qulonglong(openFiles))
                                    .arg(qulonglong(openFilesWanted));
    // The environment comes first, because every service built below takes its entity service.
    environment_ = HostEnvironment::create(options_.databasePath);
    environment_->entityService->setUsesCompanyAdminQuery(common::EntityService::companyAdminQuerySetting());
    // DemoSeed::seed returns false when the database already holds data; that case is only
    // reported.
    if (options_.seed)
        say(DemoSeed::seed(environment_->entityService) ? QStringLiteral("seeded the demo data")
                                                        : QStringLiteral("the database holds data already: not seeded"));
    // All of these services share the one entity service from the environment, and the users
    // service also gets the backend context that the plug-in receives in loadPlugin.
    backendContext_ = std::make_shared<common::BackendContext>();
    registrar_ = std::make_shared<common::AuthorizatorRegistrar>(environment_->entityService);
    usersService_ = std::make_shared<common::UsersAPIService>(environment_->entityService, environment_->taskService,
                                                              backendContext_);
    authenticationService_ = std::make_shared<common::AuthenticationService>(environment_->entityService);
    companyAccessService_ = std::make_shared<backend::CompanyAccessService>(environment_->entityService);
    entityCacheService_ = std::make_shared<common::EntityCacheService>(environment_->entityService);
    common::MainInjector::Services services;
    services.environment = environment_;
    services.usersService = usersService_;
    services.authorizatorRegistrar = registrar_;
    services.authenticationService = authenticationService_;
    services.companyAccessService = companyAccessService_;
    services.entityCacheService = entityCacheService_;
    // The injector is published before loadPlugin, so it is in place when the plug-in registers
    // its services. shutdown publishes nullptr again.
    mainInjector_ = common::MainInjector::create(services);
    common::MainInjector::publish(mainInjector_);
    // A plug-in that cannot load throws its std::runtime_error straight out of the constructor.
    // Only startServer's failures are caught below.
    loadPlugin();
    try {
        startServer();
    } catch (std::exception const& e) {
        say(QString::fromUtf8(e.what()));
        shutdown();
        throw NotStarted(e.what());
    }
    // The host's services are ready: TLS settings, users, every HFE's backlog.
    environment_->lifecycleService->initializeServices();
    say(QStringLiteral("ready (database %1)").arg(options_.databasePath));
}

void HostProgram::loadPlugin()
{
    QString error;
    // When load gives no instance, error holds the reason, and the exception names both the path
    // asked for and that reason.
    const common::PluginLoader::Loaded loaded = common::PluginLoader::load(options_.pluginPath, &error);
    if (!loaded.instance)
        throw std::runtime_error(
            QStringLiteral("cannot load the plug-in %1: %2").arg(options_.pluginPath, error).toStdString());
    // The one instance must pass both casts. If either cast yields null, the load is refused with
    // the path the loader actually used.
    plugin_ = qobject_cast<common::ServicePluginBase*>(loaded.instance);
    auto* backendPlugin = qobject_cast<backend::IBackendPlugin*>(loaded.instance);
    if (!plugin_ || !backendPlugin)
        throw std::runtime_error(QStringLiteral("%1 is not a backend service plug-in").arg(loaded.path).toStdString());

    // getTranslator gives a translation file for the current locale; an empty string means the
    // plug-in has none.
    const QString translation = plugin_->getTranslator(QLocale());
    if (!translation.isEmpty()) {
        // The translator is parented to the application object, which owns it. A file that fails
        // to load is only reported, and the host goes on untranslated.
        translator_ = new QTranslator(QCoreApplication::instance());
        if (translator_->load(translation))
            QCoreApplication::installTranslator(translator_);
        else
            say(QStringLiteral("the plug-in's translation %1 cannot be read").arg(translation));
    }

    say(QStringLiteral("loaded plug-in %1 (%2) version %3, build %4, from %5")
            .arg(plugin_->getDisplayName(), plugin_->getID(), plugin_->getVersion(), plugin_->getBuildNumber(),
                 loaded.path));

    // registerBackendServices returns a pair: the plug-in's injector and its dispatchers. The
    // dispatchers' keys are later the names startServer registers them under.
    const auto registered = plugin_->registerBackendServices(backendContext_, registrar_);
    pluginInjector_ = registered.first;
    dispatchers_ = registered.second;
    // Every dispatcher is enrolled before onLoadedByBackend is called and before the plug-in's
    // singletons are instantiated.
    for (auto const& dispatcher : dispatchers_)
        enrolDispatcher(dispatcher);
    backendPlugin->onLoadedByBackend();
    // The plug-in's routes are only kept here; startServer hands them to the server.
    routes_ = plugin_->getPluginDispatchHandlers();
    // The plug-in's singletons (its service) start now and follow the host's life cycle.
    common::ServicePluginBase::instantiateSingletons(pluginInjector_);
    say(QStringLiteral("%1 ready").arg(plugin_->getDescription()));
}

void HostProgram::enrolDispatcher(std::shared_ptr<server::IDispatcher> const& dispatcher)
{
    // Null entries in the plug-in's dispatcher map are skipped, so they get neither a registrar
    // entry nor signal connections.
    if (!dispatcher)
        return;
    // The registrar offers the dispatcher to the plug-ins' authorizator factories.
    registrar_->addSubject(dynamic_cast<common::IAuthorizationSubject*>(dispatcher.get()));
    // Signal connections are made only after the dispatcher has been offered to the registrar.
    dispatcher->initSignalConnections();
}

void HostProgram::startServer()
{
    // Without a listen address, neither a server nor sessions are made, and the host still runs
    // its commands. shutdown copes with server_ and sessions_ being empty.
    if (options_.listenAddress.isEmpty())
        return;
    server::HostServer::Options serverOptions;
    serverOptions.address = options_.listenAddress;
    serverOptions.port = options_.listenPort;
    serverOptions.certificatePath = options_.serverCertificate;
    serverOptions.keyPath = options_.serverKey;
    serverOptions.plainHttp = options_.plainHttp;
    serverOptions.maxConnectionsPerPeer = options_.maxConnectionsPerPeer;
    server_.reset(new server::HostServer(serverOptions));
    // The plug-in's dispatchers are registered first, then the host's own client services under
    // their keys.
    for (auto it = dispatchers_.constBegin(); it != dispatchers_.constEnd(); ++it)
        server_->registerDispatcher(it.key(), it.value());
    // The host's own client services the card dialog uses (the users API runs the
    // plug-in's replaced methods here).
    server::ClientServiceDispatchers::Services clientServices;
    clientServices.entityService = environment_->entityService;
    clientServices.taskService = environment_->taskService;
    clientServices.usersService = usersService_;
    clientServices.authenticationService = authenticationService_;
    clientServices.companyAccessService = companyAccessService_;
    auto served = server::ClientServiceDispatchers::create(clientServices);
    for (auto it = served.constBegin(); it != served.constEnd(); ++it)
        server_->registerDispatcher(it.key(), it.value());
    // The map given to the sessions holds both sets of dispatchers. When a key is shared, the
    // plug-in's dispatcher replaces the host's in this map.
    for (auto it = dispatchers_.constBegin(); it != dispatchers_.constEnd(); ++it)
        served.insert(it.key(), it.value());
    // The plug-in's routes are added before the host's DirectoryRoutes.
    for (auto const& route : routes_)
        server_->addPluginDispatchHandler(route);
    // What the desktop clients list and ask beside the plug-ins' calls.
    server_->addPluginDispatchHandler(
        std::make_shared<DirectoryRoutes>(authenticationService_, environment_->entityService));
    // Clients' sessions and their signal channel (same address and certificate, any port).
    SignalServer::Options signalOptions;
    signalOptions.address = options_.listenAddress;
    signalOptions.certificatePath = options_.serverCertificate;
    signalOptions.keyPath = options_.serverKey;
    signalOptions.plain = options_.plainHttp;
    signalOptions.maxConnectionsPerPeer = options_.maxConnectionsPerPeer;
    // The sessions keep a raw pointer to the server that server_ owns. shutdown therefore resets
    // the sessions before it stops the server.
    sessions_.reset(new ClientSessions(signalOptions, authenticationService_, server_.get(), served));
    QString error;
    // Each reason says what cannot start ("cannot listen on 127.0.0.1:8444: address
    // already in use"). The server first: the signal channel binds the address it bound.
    if (!server_->start(&error))
        throw std::runtime_error(error.toStdString());
    if (!sessions_->start(&error))
        throw std::runtime_error(error.toStdString());
    // The text of --listen decides whether the bound address is shown beside each URL.
    const QString given = options_.listenAddress;
    say(QStringLiteral("server listening on %1")
            .arg(withBoundAddress(given, server_->baseUrl(), server_->boundAddress(), server_->port())));
    auto const signalServer = sessions_->signalServer();
    say(QStringLiteral("signal channel on %1")
            .arg(withBoundAddress(given, sessions_->signalUrl(), signalServer->boundAddress(), signalServer->port())));
}

HostProgram::~HostProgram()
{
    // shutdown guards itself with stopped_, so after an explicit shutdown this call returns at
    // once.
    shutdown();
}

bool HostProgram::shutdown()
{
    // Every call after the first returns the first call's result without doing anything.
    if (stopped_)
        return closed_;
    stopped_ = true;
    // No new work: the server and the clients' sessions end first.
    sessions_.reset();
    if (server_)
        server_->stop();
    // The plug-in's service lets a running pass end at its next safe point (a pass
    // waits for its request's answer or time-out) and starts nothing new.
    environment_->lifecycleService->deinitializeServices();
    // Routes, dispatchers, the plug-in's registrations and both injectors are released only after
    // the services have been deinitialized.
    routes_.clear();
    dispatchers_.clear();
    if (plugin_)
        plugin_->unregisterBackendServices();
    pluginInjector_.reset();
    common::MainInjector::publish(nullptr);
    mainInjector_.reset();
    // Waits up to 60000 ms (60 s). If work is still running after that, the database is not closed
    // and the call returns false.
    const bool idle = environment_->taskService->waitForIdle(60000);
    // Writes the write-ahead log back: the database file alone then holds everything.
    QString error;
    if (!idle)
        error = QStringLiteral("work of the host was still running");
    else if (!environment_->entityService->close(&error))
        error = QStringLiteral("the database could not be closed: %1").arg(error);
    // closed_ is true only when the tasks went idle and the entity service closed without error.
    closed_ = error.isEmpty();
    say(closed_ ? QStringLiteral("stopped; database %1 closed").arg(options_.databasePath)
                : QStringLiteral("stopped; database %1 left open: %2").arg(options_.databasePath, error));
    return closed_;
}

QString HostProgram::help()
{
    // The ranges given here (count 1-10000, 365 days by default) are the ones recordReads and
    // token enforce. runCommand appends this text to the message for an unknown command.
    return QStringLiteral(
        "Commands (one per line on standard input):\n"
        "  configure <base-url> <pkcs12-file> <password> <gate-serial-1> <gate-serial-2>\n"
        "      the client certificate (a PKCS#12 file that must open with the password),\n"
        "      one HFE at the https base URL with two turnstile doors (door 1: entry,\n"
        "      door 2: exit) and a worker who carries the card. Checked first: on an error\n"
        "      nothing is stored. A second configure updates the HFE the first one made\n"
        "      (URL, gate serials, certificate) and keeps its position\n"
        "  read <door 1|2> [count]   card reads of the worker at the door (count 1-10000, default 1)\n"
        "  status                    per HFE: its position, the newest event, the card reads\n"
        "                            waiting for it and the last failure (time and cause)\n"
        "  wait                      until no work of the host runs\n"
        "  admin <user> <password>   an administrator allowed to read and save the\n"
        "                            configuration (a new password for an existing one)\n"
        "  login <user> <password> [company-id]   a session token of the administrator\n"
        "  token issue <account> [days]   a service token (for an HFE), shown once (default 365 days)\n"
        "  token revoke <id>         ends the token with that id\n"
        "  token list                ids, accounts and expiry of the tokens\n"
        "  users                     the host's users with a tax number\n"
        "  quit                      stops (as end of input, SIGTERM and SIGINT do)\n");
}

void HostProgram::say(QString const& text)
{
    // Each message is prefixed with "host: " and flushed at once, so a process reading the pipe
    // sees every line as soon as it is said.
    QTextStream(stdout) << "host: " << text << "\n" << Qt::flush;
}

void HostProgram::execute(QString const& line)
{
    // One command at a time, in the order given: a command that waits for work (a
    // request to an HFE on this thread, "wait") runs a local event loop, in which the
    // next lines would otherwise start before it has ended.
    if (stopped_ || quitting_)
        return;
    // Example: line A runs "wait", whose local event loop delivers line B. B is appended here and
    // the call returns, because executing_ is set; the outer loop takes B once A has ended.
    pending_.append(line);
    if (executing_)
        return;
    executing_ = true;
    while (!pending_.isEmpty() && !quitting_ && !stopped_)
        runCommand(pending_.takeFirst());
    // Lines still queued when quit or a stop ends the loop are dropped.
    pending_.clear();
    executing_ = false;
    // A quit asked for by a command or by requestStop during the loop takes effect only now, after
    // the last command has returned.
    if (quitting_)
        QCoreApplication::quit();
}

void HostProgram::requestStop()
{
    // Quitting the application inside a command's local event loop would end that
    // loop's waiting too: the stop waits until the running command has ended.
    quitting_ = true;
    // With a command running, only the flag is set, and execute quits once that command has
    // returned.
    if (!executing_)
        QCoreApplication::quit();
}

void HostProgram::runCommand(QString const& line)
{
    // Words apart by any white space (tabs too); a line of a file saved with CRLF ends in
    // a CR, which goes with it.
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    // Example: "read\t1  3\r" gives the words "read", "1" and "3".
    QStringList words = line.split(whiteSpace, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    const QString command = words.takeFirst();
    // These four commands take no words after them: "status now" only prints the usage.
    static const QStringList noArguments{QStringLiteral("status"), QStringLiteral("wait"), QStringLiteral("users"),
                                         QStringLiteral("quit")};
    // Any std::exception from a command is printed as "<command> failed: <reason>", and the
    // following lines still run.
    try {
        if (command == QLatin1String("configure"))
            configure(words);
        else if (command == QLatin1String("read"))
            recordReads(words);
        else if (noArguments.contains(command) && !words.isEmpty())
            say(QStringLiteral("usage: %1 (no arguments)").arg(command));
        else if (command == QLatin1String("status"))
            status();
        else if (command == QLatin1String("admin"))
            administrator(words);
        else if (command == QLatin1String("login"))
            login(words);
        else if (command == QLatin1String("token"))
            token(words);
        else if (command == QLatin1String("users"))
            users();
        else if (command == QLatin1String("wait")) {
            // Waits at most 60 s for the task service to become idle and says which happened.
            say(environment_->taskService->waitForIdle(60000) ? QStringLiteral("idle")
                                                               : QStringLiteral("still busy after 60 s"));
        } else if (command == QLatin1String("quit"))
            quitting_ = true;
        else
            say(QStringLiteral("unknown command %1\n").arg(command) + help());
    } catch (std::exception const& e) {
        say(QStringLiteral("%1 failed: %2").arg(command, QString::fromUtf8(e.what())));
    }
}

void HostProgram::configure(QStringList const& arguments)
{
    const QString usage = QStringLiteral("usage: configure <base-url> <pkcs12-file> <password> <gate-serial-1> <gate-serial-2>");
    // Exactly five words are needed; any other count prints the usage and stores nothing.
    if (arguments.size() != 5) {
        say(usage);
        return;
    }
    // Everything is checked before anything is stored.
    QString problem = ConfigureCheck::baseUrl(arguments[0]);
    if (problem.isEmpty())
        problem = ConfigureCheck::clientBundle(arguments[1], arguments[2].toUtf8());
    if (problem.isEmpty() && arguments[3] == arguments[4])
        problem = QStringLiteral("the two gates need different serial numbers (both are %1)").arg(arguments[3]);
    if (!problem.isEmpty()) {
        say(QStringLiteral("configure refused, nothing stored: %1").arg(problem));
        return;
    }

    auto entities = environment_->entityService;
    // The single config record is fetched with an all-matching predicate and is created when there
    // is none.
    auto config = entities->getOne<db::Selvaran_Config>(common::SubjectPredicate<db::Selvaran_Config>(common::ConstantPredicate::All));
    if (!config) {
        config = entities->create<db::Selvaran_Config>();
        config->postCreate();
    }
    config->setSslKeyLocation(arguments[1]);
    // The password is stored in the form DatabaseHelper::chipper gives, not as typed.
    config->setPassword(common::DatabaseHelper::chipper(arguments[2])); // stored in the host's reversible form
    config->save();

    // The HFE this command made before is updated (its position is kept); the first
    // configure makes it, starting at the newest event and user: it receives what
    // comes after it.
    std::shared_ptr<db::Selvaran_HFE> hfe;
    // The HFE is found by the serial "HFE-1". If several records have it, the last one found is
    // used.
    for (auto const& existing : entities->getAll<db::Selvaran_HFE>())
        if (existing->getSerialNumber() == configuredSerial)
            hfe = existing;
    const bool update = hfe != nullptr;
    if (!hfe) {
        hfe = entities->create<db::Selvaran_HFE>();
        hfe->postCreate();
        hfe->setSerialNumber(configuredSerial);
        // A new HFE starts at the current highest event and user ids, so events and users from
        // before configure are not sent to it.
        hfe->setLastReceivedEventId(db::EventQuery(entities).maxId());
        hfe->setLastReceivedUserId(db::UserQuery(entities).maxId());
    }
    hfe->setBaseURL(arguments[0]);
    hfe->save();
    // The doors are read once, before both gates are looked up by name.
    const auto doors = hfe->getDoors<false>();
    // Door N is the gate named "Turnstile N" with serial arguments[2 + N]: door 1 takes the fourth
    // word and door 2 the fifth.
    for (int door = 1; door <= 2; ++door) {
        const QString name = QStringLiteral("Turnstile %1").arg(door);
        std::shared_ptr<db::Door> gate;
        for (auto const& existing : doors)
            if (existing->getName() == name)
                gate = existing;
        // An existing gate only gets its new serial; its reader and their link stay as they were.
        if (gate) {
            gate->setExternalId(arguments[2 + door]);
            gate->save();
            continue;
        }
        gate = entities->create<db::Door>();
        gate->postCreate();
        gate->setName(name);
        gate->setKind(db::Door::TurnstileKind);
        gate->setExternalId(arguments[2 + door]);
        gate->save();
        auto reader = entities->create<db::Reader>();
        reader->postCreate();
        reader->setName(QStringLiteral("Reader %1").arg(door));
        reader->save();
        db::DoorReaderRelation relation;
        // Direction 1 for door 1 and 2 for door 2, matching the entry and exit doors described in
        // help.
        relation.setDirection(door == 1 ? 1 : 2);
        entities->link(db::RelationType::DoorReaderRelation, gate->getId(), reader->getId(), &relation);
        hfe->addDoor(gate);
    }
    // The HFE is saved again here, after addDoor has linked any new gates to it.
    hfe->save();
    // The services take the new configuration (client certificate) as at a start.
    environment_->lifecycleService->initializeServices();
    // The demo worker comes after: its announcement already goes with the certificate.
    const auto workers = entities->getMany<db::User>(common::SubjectPredicate<db::User>(
        common::PredicateOperator::Equal, db::User::ExternalId, QVariant(workerExternalId)));
    // The worker is created only once; a later configure finds it by its external id.
    if (workers.isEmpty()) {
        auto worker = entities->create<db::User>();
        worker->postCreate();
        worker->setFirstName(QStringLiteral("Demo"));
        worker->setLastName(QStringLiteral("Worker"));
        worker->setExternalId(workerExternalId);
        worker->setIsActive(true);
        worker->save();
    }
    // The HFE id goes through arg(int) first, then the "(updated)" mark, then the URL, both
    // serials and the certificate file, in that order.
    say(QStringLiteral("configured HFE %1%2 at %3 with doors %4 and %5, client certificate %6")
            .arg(hfe->getId())
            .arg(update ? QStringLiteral(" (updated)") : QString())
            .arg(arguments[0], arguments[3], arguments[4], arguments[1]));
}

namespace {

// A whole decimal number within [minimum, maximum], or nothing.
bool parseNumber(QString const& text, int minimum, int maximum, int* value)
{
    bool ok = false;
    // Only base 10 is accepted, so "0x2" fails. So does "1.5" or any out-of-range number, and on
    // failure *value is left as it was.
    const int number = text.toInt(&ok, 10);
    if (!ok || number < minimum || number > maximum)
        return false;
    *value = number;
    return true;
}

} // namespace

void HostProgram::recordReads(QStringList const& arguments)
{
    const QString usage = QStringLiteral("usage: read <door 1|2> [count 1-10000]");
    int door = 0;
    int count = 1;
    // Example: "read 2 50" gives door 2 and count 50. "read 3" or "read 1 0" only prints the
    // usage.
    if (arguments.isEmpty() || arguments.size() > 2 || !parseNumber(arguments[0], 1, 2, &door) ||
        (arguments.size() == 2 && !parseNumber(arguments[1], 1, 10000, &count))) {
        say(usage);
        return;
    }
    auto entities = environment_->entityService;
    // Door N is the gate "Turnstile N" of the HFE that configure made, whatever other
    // doors and readers the database holds (the demo data's, for one).
    std::shared_ptr<db::Reader> reader;
    // Only HFEs with the configured serial are searched. If several match, the first reader of the
    // last matching gate is used.
    for (auto const& hfe : entities->getAll<db::Selvaran_HFE>()) {
        if (hfe->getSerialNumber() != configuredSerial)
            continue;
        for (auto const& gate : hfe->getDoors<false>()) {
            if (!gate || gate->getName() != QStringLiteral("Turnstile %1").arg(door))
                continue;
            const auto readers = gate->getReaders<false>();
            if (!readers.isEmpty())
                reader = readers.first();
        }
    }
    auto workers = entities->getMany<db::User>(common::SubjectPredicate<db::User>(
        common::PredicateOperator::Equal, db::User::ExternalId, QVariant(workerExternalId)));
    // Without configure there is no matching reader, and without the demo worker there is no one
    // to read for. Either case only prints a hint.
    if (!reader || workers.isEmpty()) {
        say(QStringLiteral("configure first, then read at door 1 or 2"));
        return;
    }
    // Each read gets its own current time, and recordCardRead returns the new event's id, which is
    // printed.
    for (int i = 0; i < count; ++i) {
        const QDateTime time = QDateTime::currentDateTime();
        const int id = environment_->eventControlService->recordCardRead(workers.first()->getId(), reader->getId(), time);
        say(QStringLiteral("card read %1 at door %2, %3").arg(id).arg(door).arg(LogFormat::isoWithOffset(time)));
    }
}

int HostProgram::waitingReads(std::shared_ptr<db::Selvaran_HFE> const& hfe)
{
    // The card reads after the HFE's position at its doors: what its next passes send.
    auto entities = environment_->entityService;
    // Collects the ids of the readers whose door belongs to this HFE.
    QSet<int> readers;
    for (auto const& reader : entities->getAll<db::Reader>()) {
        auto door = reader->getDoor<false>();
        if (door && door->getSelvaran_HFE<false>() && door->getSelvaran_HFE<false>()->getId() == hfe->getId())
            readers.insert(reader->getId());
    }
    const QSet<int> validCodes = common::EventTypeInfo::getValidCodes();
    int waiting = 0;
    // Events are counted from the one after the HFE's position. A row counts when its code (field
    // 1) is a valid event code and its reader (field 5) is one of this HFE's readers.
    int from = hfe->getLastReceivedEventId() + 1;
    db::EventQuery query(entities);
    for (;;) {
        const auto rows = query.getProjectionForEventFromIdWithLimit(common::Integer(from), common::Limit(1000));
        for (auto const& row : rows) {
            if (validCodes.contains(std::get<1>(row).toInt()) && readers.contains(std::get<5>(row).toInt()))
                ++waiting;
            // The next page starts after the highest id seen (field 0). Example: with position 10
            // and events 11 to 2510, the pages hold 1000, 1000 and 500 rows, and the short third
            // page ends the loop.
            from = std::max(from, std::get<0>(row).toInt() + 1);
        }
        if (rows.size() < 1000)
            return waiting;
    }
}

void HostProgram::status()
{
    auto entities = environment_->entityService;
    const auto hfes = entities->getAll<db::Selvaran_HFE>();
    if (hfes.isEmpty()) {
        say(QStringLiteral("no HFE configured"));
        return;
    }
    // The newest event id is read once and shown for every HFE.
    const int newest = db::EventQuery(entities).maxId();
    for (auto const& hfe : hfes) {
        // Request outcomes are looked up by the HFE's base URL.
        const auto outcome = vexo::common::RequestOutcomes::shared().under(hfe->getBaseURL());
        QString failure = QStringLiteral("no failure since the start");
        // An invalid lastFailure means no request failed since the start. After a failure, the
        // time of the success that came after it is added when there was one.
        if (outcome.lastFailure.isValid()) {
            failure = QStringLiteral("last failure %1: %2").arg(LogFormat::isoWithOffset(outcome.lastFailure), outcome.cause);
            if (outcome.succeededSinceFailure)
                failure += QStringLiteral(" (reached again %1)").arg(LogFormat::isoWithOffset(outcome.lastSuccess));
        }
        say(QStringLiteral("HFE %1 at %2: last received event %3, newest event %4, %5 card read(s) waiting; %6")
                .arg(hfe->getId())
                .arg(hfe->getBaseURL())
                .arg(hfe->getLastReceivedEventId())
                .arg(newest)
                .arg(waitingReads(hfe))
                .arg(failure));
    }
}

void HostProgram::administrator(QStringList const& arguments)
{
    // Exactly two words are needed. DemoSeed::addAdministrator receives both the user and the
    // password, whether the user is new or not.
    if (arguments.size() != 2) {
        say(QStringLiteral("usage: admin <user> <password>"));
        return;
    }
    DemoSeed::addAdministrator(environment_->entityService, *authenticationService_, arguments[0], arguments[1]);
    say(QStringLiteral("administrator %1 ready").arg(arguments[0]));
}

void HostProgram::login(QStringList const& arguments)
{
    if (arguments.size() < 2 || arguments.size() > 3) {
        say(QStringLiteral("usage: login <user> <password> [company-id]"));
        return;
    }
    // Without a third word the company is -1. A given company id must lie between -1 and the
    // largest int.
    int company = -1;
    if (arguments.size() == 3 && !parseNumber(arguments[2], -1, std::numeric_limits<int>::max(), &company)) {
        say(QStringLiteral("usage: login <user> <password> [company-id]"));
        return;
    }
    const auto issued = authenticationService_->login(arguments[0], arguments[1], company);
    // An empty result from login is reported only as "login refused", without a reason.
    if (!issued) {
        say(QStringLiteral("login refused"));
        return;
    }
    say(QStringLiteral("session %1 of %2 until %3: %4")
            .arg(issued->id, arguments[0], LogFormat::isoWithOffset(issued->expiry), issued->token));
}

void HostProgram::token(QStringList const& arguments)
{
    // arguments.value(0) gives an empty string when there are no words, which falls through to the
    // usage.
    const QString action = arguments.value(0);
    int days = 365;
    // issue takes an account and an optional number of days between 1 and 36500, defaulting to
    // 365. "token issue acct 0" prints the usage.
    if (action == QLatin1String("issue") && (arguments.size() == 2 || arguments.size() == 3) &&
        (arguments.size() == 2 || parseNumber(arguments[2], 1, 36500, &days))) {
        const auto issued = authenticationService_->issueServiceToken(arguments[1], days);
        say(QStringLiteral("token %1 for %2 until %3: %4")
                .arg(issued.id, arguments[1], LogFormat::isoWithOffset(issued.expiry), issued.token));
    } else if (action == QLatin1String("revoke") && arguments.size() == 2) {
        // revoke only says whether a token with that id was found.
        say(authenticationService_->revoke(arguments[1]) ? QStringLiteral("token %1 revoked").arg(arguments[1])
                                                         : QStringLiteral("no token %1").arg(arguments[1]));
    } else if (action == QLatin1String("list") && arguments.size() == 1) {
        const auto tokens = authenticationService_->tokens();
        // An empty list is said once; otherwise one line is printed per token, with revoked ones
        // marked.
        if (tokens.isEmpty())
            say(QStringLiteral("no tokens"));
        for (auto const& info : tokens)
            say(QStringLiteral("token %1 of %2 until %3%4")
                    .arg(info.id, info.userName, LogFormat::isoWithOffset(info.expiry),
                         info.revoked ? QStringLiteral(" (revoked)") : QString()));
    } else {
        say(QStringLiteral("usage: token issue <account> [days 1-36500] | token revoke <id> | token list"));
    }
}

void HostProgram::users()
{
    bool any = false;
    for (auto const& user : environment_->entityService->getAll<db::User>()) {
        // Users with an empty tax number are skipped.
        if (user->getTaxNumber().isEmpty())
            continue;
        any = true;
        say(QStringLiteral("user %1 %2 %3, tax number %4")
                .arg(user->getId())
                .arg(user->getFirstName(), user->getLastName(), user->getTaxNumber()));
    }
    // A script waiting for the answer gets one also without such users.
    if (!any)
        say(QStringLiteral("no users with a tax number"));
}

} // namespace host
} // namespace vantor
