// The session routes called directly: each answer of their failure table, and that a
// log-in answer carries a session but the password appears in no log line.
#include "host/programs/session/SessionRoutes.h"

#include "host/core/api/AuthorizationHelper.h"
#include "host/net/auth/AuthenticationService.h"
#include "host/core/entity/Entities.h"
#include "host/net/server/HostServer.h"
#include "host/core/services/HostEnvironment.h"
#include "host/core/services/EntityService.h"
#include "host/core/tasks/AsyncTaskService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantor;

namespace {

QStringList captured;

int adminId(std::shared_ptr<common::EntityService> const& es)
{
    return common::AuthorizationHelper::getAdmin(es, QStringLiteral("admin"))->getId();
}
void capture(QtMsgType, QMessageLogContext const&, QString const& message)
{
    captured << message;
}

TEST(SessionRoutes, AnswersOfTheRoutes)
{
    QTemporaryDir dir;
    auto env = host::HostEnvironment::create(dir.filePath(QStringLiteral("host.sqlite")));
    auto auth = std::make_shared<common::AuthenticationService>(env->entityService, 1000);
    const QString token = auth->issueServiceToken(QStringLiteral("client")).token;
    server::HostServer server{server::HostServer::Options()};
    host::SessionRoutes routes(auth, &server, nullptr);

    struct Case {
        const char* name;
        QByteArray verb;
        QByteArray path;
        QByteArray token;
        QByteArray requestId;
        QByteArray body;
        int status;
        QByteArray answer;
    };
    const QByteArray id = "6b7d3d0e-0d2c-4b6e-9a57-1f5c2a1b0c9d";
    // A log-in body is read up to 64 KiB (the credentials padded with white space); a
    // larger one is refused before it is read.
    const QByteArray credentials = R"({"userName": "x", "password": "y"})";
    const QByteArray longest = credentials + QByteArray(64 * 1024 - credentials.size(), ' ');
    const QList<Case> cases = {
        {"wrong verb", "GET", "/session/login", "", "", "", 405, "Method not allowed"},
        {"login, no JSON", "POST", "/session/login", "", "", "user", 400, "Failed to parse JSON body."},
        {"login, array", "POST", "/session/login", "", "", "[]", 400, "Failed to parse JSON body."},
        {"login, unknown user", "POST", "/session/login", "", "", R"({"userName": "x", "password": "y"})", 401,
         "Authentication failed"},
        {"login, the longest body", "POST", "/session/login", "", "", longest, 401, "Authentication failed"},
        {"login, a byte past 64 KiB", "POST", "/session/login", "", "", longest + ' ', 413, "Payload too large."},
        {"login, a deep text past 64 KiB", "POST", "/session/login", "", "", QByteArray(1 << 20, '['), 413,
         "Payload too large."},
        {"logout without token", "POST", "/session/logout", "", "", "{}", 401, "Authentication required"},
        {"logout without token, no JSON", "POST", "/session/logout", "", "", QByteArray(5000, '{'), 401,
         "Authentication required"},
        {"cancel with a bad token", "POST", "/tasks/cancel", "nope", id, "{}", 401, "Authentication required"},
        {"cancel with a bad token, no JSON", "POST", "/tasks/cancel", "nope", id, "5", 401,
         "Authentication required"},
        {"cancel without request id", "POST", "/tasks/cancel", token.toUtf8(), "", R"({"service": "S"})", 400,
         "Bad request"},
        {"cancel, body no object", "POST", "/tasks/cancel", token.toUtf8(), id, "5", 400, "Failed to parse JSON body."},
        {"cancel, unknown service", "POST", "/tasks/cancel", token.toUtf8(), id, R"({"service": "S"})", 404,
         "Service not found"},
        {"terminate, unknown service", "POST", "/tasks/terminate", token.toUtf8(), id, R"({"service": "S"})", 404,
         "Service not found"},
        {"logout", "POST", "/session/logout", token.toUtf8(), "", "{}", 200, "{}"},
        {"after logout", "POST", "/tasks/cancel", token.toUtf8(), id, R"({"service": "S"})", 401,
         "Authentication required"},
    };
    for (auto const& c : cases) {
        common::PluginHttpRequest request;
        request.verb = c.verb;
        request.path = c.path;
        request.body = c.body;
        if (!c.token.isEmpty())
            request.headers.insert("auth-token", c.token);
        if (!c.requestId.isEmpty())
            request.headers.insert("request-id", c.requestId);
        ASSERT_TRUE(routes.canRouteRequest(request)) << c.name;
        common::PluginHttpResponse response;
        routes.service(request, response);
        EXPECT_EQ(response.status, c.status) << c.name;
        EXPECT_EQ(response.body, c.answer) << c.name;
    }
    common::PluginHttpRequest other;
    other.path = "/session/other";
    EXPECT_FALSE(routes.canRouteRequest(other));
    EXPECT_TRUE(env->taskService->waitForIdle(10000));
}

TEST(SessionRoutes, ALogInOpensASessionAndLogsNoPassword)
{
    QTemporaryDir dir;
    auto env = host::HostEnvironment::create(dir.filePath(QStringLiteral("host.sqlite")));
    auto auth = std::make_shared<common::AuthenticationService>(env->entityService, 1000);
    auth->createAdministrator(QStringLiteral("admin"), QStringLiteral("s3cret-pa55word"));
    auto es = env->entityService;
    auto group = es->create<db::AdminGroup>();
    group->setName(QStringLiteral("Everyone"));
    group->save();
    es->link(db::RelationType::AdminGroupRelation, adminId(es), group->getId(), nullptr);
    host::SessionRoutes routes(auth, nullptr, nullptr);
    common::PluginHttpRequest request;
    request.verb = "POST";
    request.path = "/session/login";
    request.body = R"({"userName": "admin", "password": "s3cret-pa55word"})";
    common::PluginHttpResponse response;
    captured.clear();
    auto previous = qInstallMessageHandler(capture);
    routes.service(request, response);
    qInstallMessageHandler(previous);
    EXPECT_FALSE(captured.join('\n').contains(QStringLiteral("s3cret")));
    ASSERT_EQ(response.status, 200);
    const QString token = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("token")).toString();
    EXPECT_TRUE(auth->getCallerContext(token).isValid());
    EXPECT_FALSE(captured.join('\n').contains(token));
    EXPECT_TRUE(env->taskService->waitForIdle(10000));
}

} // namespace
