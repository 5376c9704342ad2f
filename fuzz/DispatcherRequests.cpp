/*
 * Drives the plug-in's remote-call dispatcher and its worker-data route with one fuzz input each.
 * A process-wide Setting builds, once, a SQLite host environment, a writer administrator in a
 * group granted write on the users-and-departments page, a login token, an HFE service token and
 * an ImmediateService standing in for the core service. dispatchRequest and routeRequest both cut
 * the input with lineOf into a first line, an optional "token" line and a body. They then check
 * that the dispatcher answers exactly once, or that a route that takes the request sets a status.
 */
#include "fuzz/DispatcherRequests.h"

#include "common/ISelvaranAPIService.h"
#include "common/SelvaranAPIServiceAuthorizator.h"
#include "host/core/api/AdminPrivilegeStore.h"
#include "host/client/ui/IUsersAndDepartmentsPage.h"
#include "host/core/api/Privilege.h"
#include "host/net/auth/AuthenticationService.h"
#include "host/core/entity/Entities.h"
#include "host/core/services/CompanyAccessService.h"
#include "host/core/services/EntityCacheService.h"
#include "host/core/services/EntityService.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/tasks/AsyncTaskService.h"
#include "host/net/server/PluginHttpRequest.h"
#include "host/net/server/PluginHttpResponse.h"
#include "server/SelvaranAPIServiceDispatchHandler.h"
#include "server/SelvaranAPIServiceDispatcher.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

namespace vexo {
namespace serialization {
namespace fuzz {

namespace {

using Task = std::shared_ptr<vexo::common::AsyncTask>;

// A core service whose operations succeed at once.
class ImmediateService : public vantor::common::ISelvaranAPIService
{
public:
    // Each operation builds its task from the environment's task service, whose result is set
    // inside the task's own function.
    explicit ImmediateService(std::shared_ptr<vexo::common::AsyncTaskService> tasks) : tasks_(std::move(tasks))
    {
        setMeta(new vantor::common::details::ISelvaranAPIServiceMeta());
    }

    // Answers a default-constructed configuration, so the reply path of getConfig is reached
    // whatever the stored data.
    std::shared_ptr<vexo::common::AsyncFunction<vantor::common::UserDataResponse>> getConfig() override
    {
        using Function = vexo::common::AsyncFunction<vantor::common::UserDataResponse>;
        return tasks_->createFunction<vantor::common::UserDataResponse>(
            std::function<void(std::shared_ptr<Function>)>([](std::shared_ptr<Function> task) {
                task->setResult(vantor::common::UserDataResponse());
            }));
    }
    Task synchronizeDataWithHfes() override { return plain(); }
    Task saveConfig(vantor::common::UserDataResponse) override { return plain(); }
    // The result depends on the argument: hfeId 7 answers true and any other id false, so both
    // replies are reachable from input.
    std::shared_ptr<vexo::common::AsyncFunction<bool>> doHfeHealthCheck(int hfeId) override
    {
        return tasks_->createFunction<bool>(std::function<void(std::shared_ptr<vexo::common::AsyncFunction<bool>>)>(
            [hfeId](std::shared_ptr<vexo::common::AsyncFunction<bool>> task) { task->setResult(hfeId == 7); }));
    }
    Task WorkerDataProxy(QList<vantor::backend::SelvaranWorkerData>) override { return plain(); }

private:
    // A task with an empty body, used for the operations that return no value.
    Task plain()
    {
        return tasks_->createTask([](Task) {});
    }

    std::shared_ptr<vexo::common::AsyncTaskService> tasks_;
};

struct Setting
{
    Setting()
    {
        static int argc = 1;
        static char name[] = "fuzz_dispatcher";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        if (!directory.isValid())
            std::abort();
        env = vantor::host::HostEnvironment::create(directory.filePath(QStringLiteral("host.sqlite")));
        auto es = env->entityService;

        // The administrator, its group, the link between them and the group's write grant are
        // stored before the dispatcher is built, so the authorizator finds them for the writer's
        // calls.
        auto administrator = es->create<vantor::db::Administrator>();
        administrator->setUsername(QStringLiteral("writer"));
        administrator->save();
        auto group = es->create<vantor::db::AdminGroup>();
        group->setName(QStringLiteral("Writers"));
        group->save();
        es->link(vantor::db::RelationType::AdminGroupRelation, administrator->getId(), group->getId(), nullptr);
        vantor::common::AdminPrivilegeStore(es).grant(
            group->getId(), vantor::common::Privilege(typeid(vantor::common::IUsersAndDepartmentsPage)),
            vantor::db::AdminPrivilegeAccessLevel::Write);

        auto auth = std::make_shared<vantor::common::AuthenticationService>(es, 1000);
        // The password for the login below is set here; the login must succeed or the process
        // stops.
        auth->createAdministrator(QStringLiteral("writer"), QStringLiteral("password-of-writer"));
        auto issued = auth->login(QStringLiteral("writer"), QStringLiteral("password-of-writer"), -1);
        if (!issued)
            std::abort();
        token = issued->token;

        // Only routeRequest sends this token, as the request's auth-token header.
        hfeToken = auth->issueServiceToken(QStringLiteral("HFE-1")).token;

        auto service = std::make_shared<ImmediateService>(env->taskService);
        auto authorizator = std::make_shared<vantor::common::SelvaranAPIServiceAuthorizator>(es);
        // The dispatcher and the route share the service, the authentication service and the
        // authorizator, but each gets its own entity cache.
        dispatcher = std::make_shared<vantor::server::SelvaranAPIServiceDispatcher>(
            service, es, auth, std::make_shared<vantor::common::EntityCacheService>(es),
            std::make_shared<vantor::backend::CompanyAccessService>(es));
        dispatcher->setAuthorizator(authorizator);
        dispatcher->initSignalConnections();
        route = std::make_shared<vantor::server::SelvaranAPIServiceDispatchHandler>(
            auth, service, authorizator, es, std::make_shared<vantor::common::EntityCacheService>(es));
    }

    QTemporaryDir directory;
    std::shared_ptr<vantor::host::HostEnvironment> env;
    QString token;
    QString hfeToken;
    std::shared_ptr<vantor::server::SelvaranAPIServiceDispatcher> dispatcher;
    std::shared_ptr<vantor::server::SelvaranAPIServiceDispatchHandler> route;
};

Setting& setting()
{
    static Setting* instance = new Setting(); // lives until the process ends
    return *instance;
}

// Returns the text from position up to the next line break and moves position past it. Example:
// "abc\nxyz" from 0 gives "abc" and position 4; from 4 it gives "xyz" and position 7.
std::string lineOf(std::string const& text, std::size_t& position)
{
    const std::size_t end = text.find('\n', position);
    std::string line = text.substr(position, end == std::string::npos ? std::string::npos : end - position);
    position = end == std::string::npos ? text.size() : end + 1;
    return line;
}

} // namespace

void dispatchRequest(std::string const& input)
{
    Setting& s = setting();
    std::size_t position = 0;
    // Without any line break the whole input is the body of a WorkerDataProxy call; otherwise the
    // first line is the method and is consumed.
    const std::string method = input.find('\n') == std::string::npos ? "WorkerDataProxy" : lineOf(input, position);
    QString token = s.token;
    // Unlike routeRequest, the switch here sends a token never issued rather than no token.
    if (input.compare(position, 6, "token\n") == 0) {
        position += 6;
        token = QStringLiteral("not-a-token");
    }
    const QString body = QString::fromUtf8(input.data() + position, int(input.size() - position));

    int answers = 0;
    // The counter is read right after doDispatch returns, so an answer that arrives later counts
    // as none and aborts like a second answer.
    s.dispatcher->doDispatch(token, QString::fromStdString(method), body, std::experimental::nullopt,
                             std::experimental::nullopt,
                             [&answers](vantor::server::HTTPStatusCode, QString const&) { ++answers; });
    if (answers != 1) {
        std::fprintf(stderr, "%d answers to one call\n", answers);
        std::abort();
    }
}

void routeRequest(std::string const& input)
{
    Setting& s = setting();
    std::size_t position = 0;
    vantor::common::PluginHttpRequest request;
    request.path = input.find('\n') == std::string::npos
                       ? QByteArray("/plugin/selvaran/hfe/SelvaranAPIService/WorkerDataProxy")
                       : QByteArray::fromStdString(lineOf(input, position));
    request.verb = "POST";
    // A "token" line leaves the request with no auth-token header at all; otherwise the HFE's
    // service token is sent.
    if (input.compare(position, 6, "token\n") == 0)
        position += 6;
    else
        request.headers.insert("auth-token", s.hfeToken.toUtf8());
    request.body = QByteArray(input.data() + position, int(input.size() - position));
    // A path the route does not take is skipped, so only requests it accepts must be answered.
    if (!s.route->canRouteRequest(request))
        return;
    vantor::common::PluginHttpResponse response;
    s.route->service(request, response);
    // A status still zero after service is taken as no answer.
    if (response.status == 0) {
        std::fprintf(stderr, "the route left a request unanswered\n");
        std::abort();
    }
}

} // namespace fuzz
} // namespace serialization
} // namespace vexo
