/*
 * Runs the console client. start logs in to the server, opens the signal channel, loads the
 * plug-in on the remote road and takes the service proxy from the injector. run checks the whole
 * command list first, then runs each command against that proxy, writing results with say and
 * errors with complain. stop waits for pending tasks and tears the objects down, logging out last.
 * Because the list is checked before anything runs, a bad command anywhere stops them all with
 * status 2. The proxy service_ is set only by a start that answered true, and every command relies
 * on it.
 */
#include "host/programs/clientapp/ClientProgram.h"

#include "common/ISelvaranAPIService.h"
#include "di/Injector.h"
#include "host/core/api/RemoteException.h"
#include "host/programs/clientapp/ClientModule.h"
#include "host/core/entity/Entities.h"
#include "host/plugin/ServiceTags.h"
#include "host/plugin/ServicePluginBase.h"
#include "host/net/remote/RemoteServiceBase.h"
#include "host/net/remote/ServerControlService.h"
#include "host/net/remote/SignalClient.h"
#include "host/core/services/DataSet.h"
#include "host/core/tasks/AsyncTaskService.h"

#include <QEventLoop>
#include <QMap>
#include <QTimer>

#include <exception>

namespace vantor {
namespace host {

using vexo::common::AsyncTask;

namespace {

// Turns an ended task into words. Cancelled, terminated and timed-out states get fixed text. Any
// other state is reported through the stored exception, which is rethrown to read its message:
// "failed: <message>" for a std::exception, plain "failed" for anything else or when nothing is
// stored.
QString failureOf(std::shared_ptr<AsyncTask> const& task)
{
    switch (task->state()) {
    case AsyncTask::State::Canceled: return QStringLiteral("cancelled");
    case AsyncTask::State::Terminated: return QStringLiteral("terminated");
    case AsyncTask::State::TimedOut: return QStringLiteral("timed out");
    default: break;
    }
    try {
        if (auto error = task->getStoredException())
            std::rethrow_exception(error);
    } catch (std::exception const& e) {
        return QStringLiteral("failed: ") + QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("failed");
}

// Uses a nested event loop rather than a sleep, so timers, network replies and queued signals keep
// being handled during the wait. watch needs this to receive configUpdated, and the cancel test
// needs it for the call to proceed.
void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Starts the task and waits until its call goes out to the server (or the task ended
// without one): from then on a cancellation reaches the server with the call's request id.
void startAndWaitForTheCall(std::shared_ptr<AsyncTask> const& task, remote::RemoteServiceBase* proxy)
{
    QEventLoop out;
    // The connections are queued, so quit is posted to the loop. A signal emitted synchronously
    // inside runUnmanaged, before exec() starts, therefore still ends the loop instead of being
    // lost.
    QObject::connect(task.get(), &AsyncTask::ended, &out, &QEventLoop::quit, Qt::QueuedConnection);
    // When the service is not a remote proxy (the cast gave null), only the task's end leaves the
    // loop.
    if (proxy)
        QObject::connect(proxy, &remote::RemoteServiceBase::callGoingOut, &out, &QEventLoop::quit,
                         Qt::QueuedConnection);
    task->runUnmanaged();
    out.exec();
}

} // namespace

ClientProgram::ClientProgram(Options options) : options_(std::move(options)), out_(stdout) {}

ClientProgram::~ClientProgram()
{
    stop();
}

QString ClientProgram::help()
{
    return QStringLiteral("Commands (run in order):\n"
                          "  get-config                     the HFEs, their doors and the ignore-SSL setting\n"
                          "  health-check ID                the health check of HFE ID\n"
                          "  cancel-health-check ID MS      starts a health check and cancels it MS ms after its call went out\n"
                          "  sync                           synchronises users and events with the HFEs\n"
                          "  watch SECONDS                  shows the server's configUpdated signals meanwhile\n");
}

bool ClientProgram::start()
{
    taskService_ = vexo::common::AsyncTaskService::create();
    server_ = std::make_shared<common::ServerControlService>(QUrl(options_.serverUrl), options_.caCertificateFile);
    try {
        // A companyId of -1 means no company and is sent as an empty optional.
        server_->login(options_.userName, options_.password,
                       options_.companyId != -1 ? std::experimental::make_optional(options_.companyId)
                                                : std::experimental::nullopt);
    } catch (std::exception const& e) {
        complain(QStringLiteral("log-in to %1 failed: %2").arg(options_.serverUrl, QString::fromUtf8(e.what())));
        return false;
    }
    say(QStringLiteral("logged in as ") + options_.userName);
    signalClient_ = std::make_shared<remote::SignalClient>(server_);
    // A channel that fails to open does not stop start: the commands still run, and only watch
    // will see no signals.
    if (!signalClient_->open())
        complain(QStringLiteral("signal channel not open: signals will not arrive"));
    // Loading, registration and testServices all share this try, so an exception from any of them
    // is printed and start answers false.
    try {
        module_ = std::make_unique<ClientModule>(options_.pluginPath);
        ClientModule::Services services;
        services.taskService = taskService_;
        services.serverControlService = server_;
        services.signalClient = signalClient_;
        // The console always takes the remote road, so only the three client services are filled.
        injector_ = module_->registerServices(ClientModule::Road::Remote, services);
        module_->plugin()->testServices();
        say(QStringLiteral("loaded plug-in ") + module_->description());
    } catch (std::exception const& e) {
        complain(QString::fromUtf8(e.what()));
        return false;
    }
    service_ = injector_->get<ioc::Named<common::ISelvaranAPIService, common::svctag::ServiceProxy>>();
    return true;
}

void ClientProgram::stop()
{
    // Waits at most 30 seconds for running tasks. The module is released before the channel closes
    // and before the logout, so the plug-in's services are unregistered while the connection still
    // exists.
    if (taskService_)
        taskService_->waitForIdle(30000);
    service_.reset();
    injector_.reset();
    module_.reset();
    if (signalClient_)
        signalClient_->close();
    if (server_ && server_->isLoggedIn()) {
        server_->logout();
        say(QStringLiteral("logged out"));
    }
    signalClient_.reset();
}

QString ClientProgram::checkCommands(QStringList const& commands)
{
    // Each command with its arguments: the name and the number of whole numbers after it.
    static const QMap<QString, QStringList> numbers{
        {QStringLiteral("get-config"), {}},
        {QStringLiteral("health-check"), {QStringLiteral("ID")}},
        {QStringLiteral("cancel-health-check"), {QStringLiteral("ID"), QStringLiteral("MS")}},
        {QStringLiteral("sync"), {}},
        {QStringLiteral("watch"), {QStringLiteral("SECONDS")}},
    };
    // Trace: ["health-check","3","sync"] passes, because health-check takes "3" and sync takes
    // nothing. ["watch","-1"] gives "watch needs SECONDS, a whole number of 0 or more, not -1
    // (usage: watch SECONDS)". A bare ["health-check"] gives the same message without the ", not
    // …" part.
    if (commands.isEmpty())
        return QStringLiteral("no command given");
    // i advances inside the body, past the command and then past each of its numbers, so the next
    // iteration starts at the next command.
    for (int i = 0; i < commands.size();) {
        const QString command = commands[i++];
        if (!numbers.contains(command))
            return QStringLiteral("unknown command %1").arg(command);
        for (auto const& name : numbers.value(command)) {
            bool ok = false;
            const int value = i < commands.size() ? commands[i].toInt(&ok, 10) : 0;
            if (!ok || value < 0) {
                const QString given = i < commands.size() ? QStringLiteral(", not %1").arg(commands[i]) : QString();
                return QStringLiteral("%1 needs %2, a whole number of 0 or more%3 (usage: %1 %4)")
                    .arg(command, name, given, numbers.value(command).join(QLatin1Char(' ')));
            }
            ++i;
        }
    }
    return QString();
}

int ClientProgram::run(QStringList commands)
{
    const QString problem = checkCommands(commands);
    if (!problem.isEmpty()) {
        complain(problem);
        return 2;
    }
    int failures = 0;
    while (!commands.isEmpty()) {
        const QString command = commands.takeFirst();
        // number() takes the next entry without checking it, which relies on checkCommands having
        // proved that each command carries its whole numbers.
        auto number = [&commands] { return commands.takeFirst().toInt(); };
        bool succeeded = false;
        if (command == QLatin1String("get-config")) {
            succeeded = getConfig();
        } else if (command == QLatin1String("health-check")) {
            const int id = number();
            succeeded = healthCheck(id, -1);
        } else if (command == QLatin1String("cancel-health-check")) {
            const int id = number();
            const int after = number();
            succeeded = healthCheck(id, after);
        } else if (command == QLatin1String("sync")) {
            succeeded = synchronize();
        } else if (command == QLatin1String("watch")) {
            succeeded = watch(number());
        }
        // A failed command does not stop the list; every command runs. The status is then 1 if any
        // failed and 0 otherwise.
        if (!succeeded)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}

bool ClientProgram::getConfig()
{
    // runSync blocks until the task ends. Any state other than Finished is reported through
    // failureOf.
    auto task = service_->getConfig();
    task->runSync();
    if (task->state() != AsyncTask::State::Finished) {
        complain(QStringLiteral("get-config ") + failureOf(task));
        return false;
    }
    const common::UserDataResponse response = task->getResult();
    say(QStringLiteral("ignoreSsl: ") +
        (response.userData.value(QStringLiteral("ignoreSsl")).toBool() ? QStringLiteral("true") : QStringLiteral("false")));
    if (!response.dataSet) {
        say(QStringLiteral("no configuration"));
        return true;
    }
    // Door names by id, used to label the relations. A relation to a door missing from the
    // entities prints as "" (id).
    QMap<int, QString> doorNames;
    for (auto const& entity : response.dataSet->getEntities(db::EntityType::Door)) {
        auto door = std::static_pointer_cast<db::Door>(entity);
        doorNames.insert(door->getId(), door->getName());
    }
    // Doors by id: the change set holds its relations unordered.
    QMap<int, QMap<int, QString>> doorsById;
    // The outer key is fId, which is looked up below by HFE id. The inner map is keyed by sId, the
    // door id.
    for (auto const& relation : response.dataSet->getRelations(db::RelationType::Selvaran_HFEDoorsRelation))
        doorsById[relation.fId].insert(relation.sId, QStringLiteral("\"%1\" (%2)").arg(doorNames.value(relation.sId)).arg(relation.sId));
    QMap<int, QStringList> doorsOfHfe;
    // values() of the inner map come in door-id order. For example, doors 7 "A" and 3 "B" print as
    // "B" (3), "A" (7).
    for (auto it = doorsById.cbegin(); it != doorsById.cend(); ++it)
        doorsOfHfe.insert(it.key(), it.value().values());
    // HFEs are gathered in a map by id, so they print in id order whatever order the data set
    // holds them in.
    QMap<int, std::shared_ptr<db::Selvaran_HFE>> hfes;
    for (auto const& entity : response.dataSet->getEntities(db::EntityType::Selvaran_HFE))
        hfes.insert(entity->getId(), std::static_pointer_cast<db::Selvaran_HFE>(entity));
    for (auto const& hfe : hfes) {
        say(QStringLiteral("HFE %1 %2 serial %3: doors %4")
                .arg(hfe->getId())
                .arg(hfe->getBaseURL(), hfe->getSerialNumber(),
                     doorsOfHfe.value(hfe->getId()).isEmpty() ? QStringLiteral("none")
                                                              : doorsOfHfe.value(hfe->getId()).join(QStringLiteral(", "))));
    }
    if (hfes.isEmpty())
        say(QStringLiteral("no HFE configured"));
    return true;
}

bool ClientProgram::healthCheck(int hfeId, int cancelAfterMs)
{
    auto task = service_->doHfeHealthCheck(hfeId);
    // A negative cancelAfterMs (-1 from plain health-check) runs the check to its end. Zero or
    // more runs the cancellation test.
    if (cancelAfterMs < 0) {
        task->runSync();
    } else {
        // MS counts from the call's going out: also with 0 the server gets the call and its
        // cancellation.
        startAndWaitForTheCall(task, dynamic_cast<remote::RemoteServiceBase*>(service_.get()));
        waitMs(cancelAfterMs);
        // If the task ended during the wait, no cancel is sent and its own result decides.
        if (!task->isEnded())
            task->cancel();
        // The body ends when the server has answered the cancelled call.
        taskService_->waitForIdle(60000);
    }
    // A cancelled check can still end Finished if the server answered first, and that counts as
    // success.
    if (task->state() == AsyncTask::State::Finished) {
        say(QStringLiteral("health check of HFE %1: %2").arg(hfeId).arg(task->getResult() ? QStringLiteral("true")
                                                                                         : QStringLiteral("false")));
        return true;
    }
    // A cancellation counts as success only in the cancel test. Any other ending that is not
    // Finished is an error.
    const bool expected = cancelAfterMs >= 0 && task->state() == AsyncTask::State::Canceled;
    const QString text = QStringLiteral("health check of HFE %1: %2").arg(hfeId).arg(failureOf(task));
    if (expected)
        say(text);
    else
        complain(text);
    return expected;
}

bool ClientProgram::synchronize()
{
    auto task = service_->synchronizeDataWithHfes();
    task->runSync();
    if (task->state() == AsyncTask::State::Finished) {
        say(QStringLiteral("synchronisation done"));
        return true;
    }
    complain(QStringLiteral("synchronisation ") + failureOf(task));
    return false;
}

bool ClientProgram::watch(int seconds)
{
    // received_ is reset for each watch, so the printed count covers only this watch.
    received_ = 0;
    // By the signal's name: this program knows the plug-in's classes only through
    // their headers, not their code.
    QObject* meta = service_->meta();
    // A string-based connect is checked only at run time, where a missing signal makes connect
    // answer false instead of failing the build.
    const bool connected = QObject::connect(meta, SIGNAL(configUpdated()), this, SLOT(configUpdated()));
    if (!connected)
        complain(QStringLiteral("the service has no configUpdated signal"));
    // For example, watch 5 waits 5000 ms while the event loop delivers the signals.
    waitMs(seconds * 1000);
    if (connected)
        QObject::disconnect(meta, SIGNAL(configUpdated()), this, SLOT(configUpdated()));
    say(QStringLiteral("%1 signal(s) received").arg(received_));
    // watch fails only when it could not connect; receiving zero signals still counts as success.
    return connected;
}

void ClientProgram::configUpdated()
{
    ++received_;
    say(QStringLiteral("signal: configUpdated"));
}

void ClientProgram::say(QString const& text)
{
    // The stream is flushed after each line, so output appears during waits and in order with
    // standard error.
    out_ << text << '\n';
    out_.flush();
}

void ClientProgram::complain(QString const& text)
{
    // A temporary stream writes to standard error with the program's name as prefix, and it is
    // flushed when destroyed at the end of this statement.
    QTextStream(stderr) << "selvaran_client: " << text << '\n';
}

} // namespace host
} // namespace vantor
