/*
 * Runs the host. The constructor opens the environment on the database file, seeds demo data on
 * request, builds the host's own services, publishes a main injector, loads the plug-in and starts
 * the server, in that order, and only then initializes the lifecycle services. startServer
 * registers the dispatchers and routes that loadPlugin fills, so it must run after it. The
 * destructor unwinds roughly in reverse order and then waits for background tasks. execute splits
 * one command line and dispatches it to the command methods; these act on the shared environment's
 * entity service and report through say.
 */
#include "host/app/HostProgram.h"

#include "di/Injector.h"
#include "host/api/AuthorizatorRegistrar.h"
#include "host/api/IAuthorizationSubject.h"
#include "host/auth/AuthenticationService.h"
#include "host/clientserver/ClientServiceDispatchers.h"
#include "host/crypto/DatabaseHelper.h"
#include "host/demo/DemoSeed.h"
#include "host/dispatcher/IDispatcher.h"
#include "host/entity/Entities.h"
#include "host/entity/EventQuery.h"
#include "host/entity/UserQuery.h"
#include "host/plugin/BackendContext.h"
#include "host/plugin/IBackendPlugin.h"
#include "host/plugin/MainInjector.h"
#include "host/plugin/PluginLoader.h"
#include "host/plugin/ServicePluginBase.h"
#include "host/server/HostServer.h"
#include "host/session/ClientSessions.h"
#include "host/session/DirectoryRoutes.h"
#include "host/server/PluginDispatchHandler.h"
#include "host/services/CompanyAccessService.h"
#include "host/services/EntityCacheService.h"
#include "host/services/EntityService.h"
#include "host/services/IEventControlService.h"
#include "host/services/ILifecycleService.h"
#include "host/tasks/AsyncTaskService.h"
#include "host/users/UsersAPIService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QTextStream>
#include <QTranslator>

#include <stdexcept>

namespace vantor {
namespace host {

namespace {
// configure gives the demo worker this external id and recordReads finds the worker by it, so both
// must use the same value.
const QString workerExternalId = QStringLiteral("4711");
} // namespace

HostProgram::HostProgram(Options options) : options_(std::move(options))
{
    environment_ = HostEnvironment::create(options_.databasePath);
    // The setting is applied right after the environment opens, before seeding and before any
    // service below is built on the entity service.
    environment_->entityService->setUsesCompanyAdminQuery(common::EntityService::companyAdminQuerySetting());
    // seed returns false when the database already holds data, so with --seed an existing file is
    // left unchanged.
    if (options_.seed)
        say(DemoSeed::seed(environment_->entityService) ? QStringLiteral("seeded the demo data")
                                                        : QStringLiteral("the database holds data already: not seeded"));
    backendContext_ = std::make_shared<common::BackendContext>();
    // The registrar is handed to the plug-in in registerBackendServices, and enrolDispatcher
    // offers it each of the plug-in's dispatchers.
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
    mainInjector_ = common::MainInjector::create(services);
    // The injector is published before loadPlugin runs. The destructor publishes nullptr again,
    // but only after the plug-in has been unregistered.
    common::MainInjector::publish(mainInjector_);
    // The plug-in must be loaded before the server starts, because startServer registers the
    // dispatchers and routes that loading fills in.
    loadPlugin();
    startServer();
    // The host's services are ready: TLS settings, users, every HFE's backlog.
    environment_->lifecycleService->initializeServices();
    say(QStringLiteral("ready (database %1)").arg(options_.databasePath));
}

void HostProgram::loadPlugin()
{
    QString error;
    // On failure instance is null and error holds the loader's message. The exception carries it,
    // and main then prints it and exits with 1.
    const common::PluginLoader::Loaded loaded = common::PluginLoader::load(options_.pluginPath, &error);
    if (!loaded.instance)
        throw std::runtime_error(QStringLiteral("cannot load the plug-in: %1").arg(error).toStdString());
    plugin_ = qobject_cast<common::ServicePluginBase*>(loaded.instance);
    auto* backendPlugin = qobject_cast<backend::IBackendPlugin*>(loaded.instance);
    // The one instance must cast to both interfaces; if either cast fails, start-up is aborted.
    if (!plugin_ || !backendPlugin)
        throw std::runtime_error(QStringLiteral("%1 is not a backend service plug-in").arg(loaded.path).toStdString());

    // An empty path means there is no translation for the system locale. A file that cannot be
    // loaded is only reported. The translator is parented to the application object.
    const QString translation = plugin_->getTranslator(QLocale());
    if (!translation.isEmpty()) {
        translator_ = new QTranslator(QCoreApplication::instance());
        if (translator_->load(translation))
            QCoreApplication::installTranslator(translator_);
        else
            say(QStringLiteral("the plug-in's translation %1 cannot be read").arg(translation));
    }

    say(QStringLiteral("loaded plug-in %1 (%2) version %3, build %4, from %5")
            .arg(plugin_->getDisplayName(), plugin_->getID(), plugin_->getVersion(), plugin_->getBuildNumber(),
                 loaded.path));

    // The result pairs the plug-in's injector with its dispatchers, which are keyed by the names
    // the server later registers them under. All of them are enrolled before onLoadedByBackend is
    // called.
    const auto registered = plugin_->registerBackendServices(backendContext_, registrar_);
    pluginInjector_ = registered.first;
    dispatchers_ = registered.second;
    for (auto const& dispatcher : dispatchers_)
        enrolDispatcher(dispatcher);
    backendPlugin->onLoadedByBackend();
    routes_ = plugin_->getPluginDispatchHandlers();
    // The plug-in's singletons (its service) start now and follow the host's life cycle.
    common::ServicePluginBase::instantiateSingletons(pluginInjector_);
    say(QStringLiteral("%1 ready").arg(plugin_->getDescription()));
}

void HostProgram::enrolDispatcher(std::shared_ptr<server::IDispatcher> const& dispatcher)
{
    // Null entries in the plug-in's dispatcher map are skipped without enrolment.
    if (!dispatcher)
        return;
    // The registrar offers the dispatcher to the plug-ins' authorizator factories.
    registrar_->addSubject(dynamic_cast<common::IAuthorizationSubject*>(dispatcher.get()));
    dispatcher->initSignalConnections();
}

void HostProgram::startServer()
{
    // With no listen address, no server, routes or signal channel start, but commands on standard
    // input still work.
    if (options_.listenAddress.isEmpty())
        return;
    server::HostServer::Options serverOptions;
    serverOptions.address = options_.listenAddress;
    serverOptions.port = options_.listenPort;
    serverOptions.certificatePath = options_.serverCertificate;
    serverOptions.keyPath = options_.serverKey;
    serverOptions.plainHttp = options_.plainHttp;
    server_.reset(new server::HostServer(serverOptions));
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
    // The host's client-service dispatchers are registered with the server first.
    auto served = server::ClientServiceDispatchers::create(clientServices);
    for (auto it = served.constBegin(); it != served.constEnd(); ++it)
        server_->registerDispatcher(it.key(), it.value());
    // The plug-in's dispatchers are then merged into the same map, so the sessions below see both
    // sets. A plug-in key equal to a host key replaces the host entry in this map only; the server
    // keeps both registrations made above.
    for (auto it = dispatchers_.constBegin(); it != dispatchers_.constEnd(); ++it)
        served.insert(it.key(), it.value());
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
    // The sessions get the server as a raw pointer, which is why the destructor resets sessions_
    // before it stops the server.
    sessions_.reset(new ClientSessions(signalOptions, authenticationService_, server_.get(), served));
    QString error;
    // The signal channel starts before the server. A failure of either throws out of the
    // constructor, and main exits with 1.
    if (!sessions_->start(&error))
        throw std::runtime_error(QStringLiteral("cannot start the signal channel: %1").arg(error).toStdString());
    if (!server_->start(&error))
        throw std::runtime_error(QStringLiteral("cannot start the server: %1").arg(error).toStdString());
    say(QStringLiteral("server listening on %1").arg(server_->baseUrl()));
    say(QStringLiteral("signal channel on %1").arg(sessions_->signalUrl()));
}

HostProgram::~HostProgram()
{
    // Teardown order: the sessions go first because they point at the server, then the server
    // stops, then the lifecycle services are deinitialized, then the routes and dispatchers are
    // released before the plug-in unregisters, and the injectors go last.
    sessions_.reset();
    if (server_)
        server_->stop();
    environment_->lifecycleService->deinitializeServices();
    routes_.clear();
    dispatchers_.clear();
    if (plugin_)
        plugin_->unregisterBackendServices();
    pluginInjector_.reset();
    common::MainInjector::publish(nullptr);
    mainInjector_.reset();
    // Waits up to 30 seconds for work still queued on the task service.
    environment_->taskService->waitForIdle(30000);
}

QString HostProgram::help()
{
    return QStringLiteral(
        "Commands (one per line on standard input):\n"
        "  configure <base-url> <pkcs12-file> <password> <gate-serial-1> <gate-serial-2>\n"
        "      the client certificate, one HFE with two turnstile doors (door 1: entry,\n"
        "      door 2: exit) and a worker who carries the card\n"
        "  read <door 1|2> [count]   card reads of the worker at the door\n"
        "  status                    the HFE's position and the newest event\n"
        "  wait                      until no work of the host runs\n"
        "  admin <user> <password>   an administrator allowed to read and save the\n"
        "                            configuration (a new password for an existing one)\n"
        "  login <user> <password> [company-id]   a session token of the administrator\n"
        "  token issue <account> [days]   a service token (for an HFE), shown once\n"
        "  token revoke <id>         ends the token with that id\n"
        "  token list                ids, accounts and expiry of the tokens\n"
        "  users                     the host's users with a tax number\n"
        "  quit\n");
}

void HostProgram::say(QString const& text)
{
    // The flush makes each line appear at once, even when standard output is a pipe.
    QTextStream(stdout) << "host: " << text << "\n" << Qt::flush;
}

void HostProgram::execute(QString const& line)
{
    // Splitting on single spaces and dropping empty parts means no argument can contain a space;
    // for example "read  2  3" gives the command read with the arguments 2 and 3.
    QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    const QString command = words.takeFirst();
    // Any std::exception thrown by a command is reported under the command's name, and reading
    // continues with the next line.
    try {
        if (command == QLatin1String("configure"))
            configure(words);
        else if (command == QLatin1String("read"))
            recordReads(words);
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
            // Waits up to 60 seconds. "idle" is printed in any case, because the result of the
            // wait is not checked.
            environment_->taskService->waitForIdle(60000);
            say(QStringLiteral("idle"));
        } else if (command == QLatin1String("quit"))
            QCoreApplication::quit();
        else
            say(QStringLiteral("unknown command %1\n").arg(command) + help());
    } catch (std::exception const& e) {
        say(QStringLiteral("%1 failed: %2").arg(command, QString::fromUtf8(e.what())));
    }
}

void HostProgram::configure(QStringList const& arguments)
{
    // Exactly five arguments are needed; any other count prints the usage and changes nothing.
    if (arguments.size() != 5) {
        say(QStringLiteral("usage: configure <base-url> <pkcs12-file> <password> <gate-serial-1> <gate-serial-2>"));
        return;
    }
    auto entities = environment_->entityService;
    // The config row that getOne returns is reused if one exists, and a row is created only when
    // none does, so each run overwrites the certificate path and password.
    auto config = entities->getOne<db::Selvaran_Config>(common::SubjectPredicate<db::Selvaran_Config>(common::ConstantPredicate::All));
    if (!config) {
        config = entities->create<db::Selvaran_Config>();
        config->postCreate();
    }
    config->setSslKeyLocation(arguments[1]);
    config->setPassword(common::DatabaseHelper::chipper(arguments[2])); // stored in the host's reversible form
    config->save();

    // A new HFE starts at the newest event and user: it receives what comes after it.
    auto hfe = entities->create<db::Selvaran_HFE>();
    hfe->postCreate();
    hfe->setBaseURL(arguments[0]);
    hfe->setSerialNumber(QStringLiteral("HFE-1"));
    // For example, with events stored up to id 120, the HFE starts at 120 and only events after it
    // count as new.
    hfe->setLastReceivedEventId(db::EventQuery(entities).maxId());
    hfe->setLastReceivedUserId(db::UserQuery(entities).maxId());
    hfe->save();
    for (int door = 1; door <= 2; ++door) {
        auto gate = entities->create<db::Door>();
        gate->postCreate();
        gate->setName(QStringLiteral("Turnstile %1").arg(door));
        gate->setKind(db::Door::TurnstileKind);
        // Door 1 takes the first gate serial (arguments[3]) and door 2 the second (arguments[4]).
        gate->setExternalId(arguments[2 + door]);
        gate->save();
        auto reader = entities->create<db::Reader>();
        reader->postCreate();
        reader->setName(QStringLiteral("Reader %1").arg(door));
        reader->save();
        db::DoorReaderRelation relation;
        // The direction is 1 for door 1 (entry) and 2 for door 2 (exit), matching what help()
        // describes.
        relation.setDirection(door == 1 ? 1 : 2);
        entities->link(db::RelationType::DoorReaderRelation, gate->getId(), reader->getId(), &relation);
        hfe->addDoor(gate);
    }
    // The HFE is saved again so that the doors added in the loop are stored with it.
    hfe->save();
    auto worker = entities->create<db::User>();
    worker->postCreate();
    worker->setFirstName(QStringLiteral("Demo"));
    worker->setLastName(QStringLiteral("Worker"));
    worker->setExternalId(workerExternalId);
    worker->setIsActive(true);
    worker->save();
    // The services take the new configuration (client certificate) as at a start.
    environment_->lifecycleService->initializeServices();
    say(QStringLiteral("configured HFE %1 at %2 with doors %3 and %4, client certificate %5")
            .arg(hfe->getId())
            .arg(arguments[0], arguments[3], arguments[4], arguments[1]));
}

void HostProgram::recordReads(QStringList const& arguments)
{
    // A missing or non-numeric door reads as 0 and fails the range check. A non-numeric or
    // negative count gives no reads.
    const int door = arguments.value(0).toInt();
    const int count = arguments.size() > 1 ? arguments[1].toInt() : 1;
    auto entities = environment_->entityService;
    auto readers = entities->getAll<db::Reader>();
    auto workers = entities->getMany<db::User>(common::SubjectPredicate<db::User>(
        common::PredicateOperator::Equal, db::User::ExternalId, QVariant(workerExternalId)));
    // The door number picks from all stored readers, in the order getAll returns them, not from
    // the HFE's own doors; for example, door 2 takes readers[1].
    if (door < 1 || door > readers.size() || workers.isEmpty()) {
        say(QStringLiteral("configure first, then read at door 1 or 2"));
        return;
    }
    auto reader = readers[door - 1];
    for (int i = 0; i < count; ++i) {
        const QDateTime time = QDateTime::currentDateTime();
        // Uses the first worker with the demo external id; recordCardRead returns the new event's
        // id, which is printed below.
        const int id = environment_->eventControlService->recordCardRead(workers.first()->getId(), reader->getId(), time);
        say(QStringLiteral("card read %1 at door %2, %3").arg(id).arg(door).arg(time.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"))));
    }
}

void HostProgram::status()
{
    auto entities = environment_->entityService;
    // The newest event id is queried again for each HFE. Comparing it with the last received id
    // shows the backlog, for example 118 against 120.
    for (auto const& hfe : entities->getAll<db::Selvaran_HFE>())
        say(QStringLiteral("HFE %1 at %2: last received event %3, newest event %4")
                .arg(hfe->getId())
                .arg(hfe->getBaseURL())
                .arg(hfe->getLastReceivedEventId())
                .arg(db::EventQuery(entities).maxId()));
}

void HostProgram::administrator(QStringList const& arguments)
{
    if (arguments.size() != 2) {
        say(QStringLiteral("usage: admin <user> <password>"));
        return;
    }
    // Following help(), this makes a new administrator or gives an existing one the new password.
    DemoSeed::addAdministrator(environment_->entityService, *authenticationService_, arguments[0], arguments[1]);
    say(QStringLiteral("administrator %1 ready").arg(arguments[0]));
}

void HostProgram::login(QStringList const& arguments)
{
    if (arguments.size() < 2 || arguments.size() > 3) {
        say(QStringLiteral("usage: login <user> <password> [company-id]"));
        return;
    }
    // The company id is -1 when none is given, and a non-numeric id becomes 0.
    const int company = arguments.size() == 3 ? arguments[2].toInt() : -1;
    const auto issued = authenticationService_->login(arguments[0], arguments[1], company);
    // A false result means the login was refused; nothing is issued then.
    if (!issued) {
        say(QStringLiteral("login refused"));
        return;
    }
    say(QStringLiteral("session %1 of %2 until %3: %4")
            .arg(issued->id, arguments[0], issued->expiry.toString(Qt::ISODate), issued->token));
}

void HostProgram::token(QStringList const& arguments)
{
    const QString action = arguments.value(0);
    if (action == QLatin1String("issue") && (arguments.size() == 2 || arguments.size() == 3)) {
        // The default is 365 days, and zero, negative or non-numeric values also fall back to 365;
        // for example "token issue hfe 0" gives 365 days.
        const int days = arguments.size() == 3 ? arguments[2].toInt() : 365;
        const auto issued = authenticationService_->issueServiceToken(arguments[1], days > 0 ? days : 365);
        say(QStringLiteral("token %1 for %2 until %3: %4")
                .arg(issued.id, arguments[1], issued.expiry.toString(Qt::ISODate), issued.token));
    } else if (action == QLatin1String("revoke") && arguments.size() == 2) {
        // revoke returns false when no token has that id.
        say(authenticationService_->revoke(arguments[1]) ? QStringLiteral("token %1 revoked").arg(arguments[1])
                                                         : QStringLiteral("no token %1").arg(arguments[1]));
    } else if (action == QLatin1String("list") && arguments.size() == 1) {
        // Revoked tokens are listed as well, marked "(revoked)".
        for (auto const& info : authenticationService_->tokens())
            say(QStringLiteral("token %1 of %2 until %3%4")
                    .arg(info.id, info.userName, info.expiry.toString(Qt::ISODate),
                         info.revoked ? QStringLiteral(" (revoked)") : QString()));
    } else {
        say(QStringLiteral("usage: token issue <account> [days] | token revoke <id> | token list"));
    }
}

void HostProgram::users()
{
    // Only users with a non-empty tax number are printed.
    for (auto const& user : environment_->entityService->getAll<db::User>())
        if (!user->getTaxNumber().isEmpty())
            say(QStringLiteral("user %1 %2 %3, tax number %4")
                    .arg(user->getId())
                    .arg(user->getFirstName(), user->getLastName(), user->getTaxNumber()));
}

} // namespace host
} // namespace vantor
