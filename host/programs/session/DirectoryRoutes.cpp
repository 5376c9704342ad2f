/*
 * Serves the two client routes in one handler that checks, in order, the verb, the auth-token
 * session, and the body as a JSON object before choosing by path. Privileges are checked through a
 * ClientSession built from the caller's user name and company against the entity service.
 * Exceptions raised while answering become a logged 500.
 */
#include "host/programs/session/DirectoryRoutes.h"

#include "host/core/api/CallerContext.h"
#include "host/client/ui/IUsersAndDepartmentsPage.h"
#include "host/core/api/Privilege.h"
#include "host/net/auth/IAuthenticationService.h"
#include "host/client/framework/ClientSession.h"
#include "host/client/ui/DirectoryListing.h"
#include "host/core/serialization/JsonDocumentReader.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <exception>

using vexo::serialization::JsonDocumentReader;

namespace vantor {
namespace host {

namespace {

void answer(common::PluginHttpResponse& response, int status, QByteArray const& body)
{
    response.status = status;
    response.body = body;
}

int levelOf(client::ClientSession const& session, common::Privilege const& privilege)
{
    // The level is the highest of 2 and 1 the session grants: a session granting only level 1
    // fails the first check, passes the second and yields 1.
    return session.hasPrivilege(privilege, 2) ? 2 : session.hasPrivilege(privilege, 1) ? 1 : 0;
}

} // namespace

DirectoryRoutes::DirectoryRoutes(std::shared_ptr<common::IAuthenticationService> authenticationService,
                                 std::shared_ptr<common::IEntityService> entityService)
    : authenticationService_(std::move(authenticationService)), entityService_(std::move(entityService))
{
}

DirectoryRoutes::~DirectoryRoutes() = default;

bool DirectoryRoutes::canRouteRequest(common::PluginHttpRequest& request)
{
    // Only these exact path strings are claimed.
    return request.path == "/client/privilege" || request.path == "/client/directory";
}

void DirectoryRoutes::service(common::PluginHttpRequest& request, common::PluginHttpResponse& response)
{
    // The verb is checked first, so another verb answers 405 even without a token.
    if (request.verb != "POST") {
        answer(response, 405, "Method not allowed");
        return;
    }
    const QString token = QString::fromUtf8(request.headers.value("auth-token"));
    common::CallerContext caller;
    // An empty token or a missing service skips the lookup, leaving caller default-constructed for
    // the validity check below.
    if (!token.isEmpty() && authenticationService_)
        caller = authenticationService_->getCallerContext(token);
    if (!caller.isValid()) {
        answer(response, 401, "Authentication required");
        return;
    }
    QJsonParseError error;
    const QJsonDocument document =
        JsonDocumentReader::read(request.body.isEmpty() ? QByteArray("{}") : request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        answer(response, 400, "Failed to parse JSON body.");
        return;
    }
    const client::ClientSession session(entityService_, caller.userName, caller.companyId);
    try {
        if (request.path == "/client/privilege") {
            const QString name = document.object().value(QStringLiteral("privilege")).toString();
            // An empty privilege name answers level 0 without any privilege check.
            const int level = name.isEmpty() ? 0 : levelOf(session, common::Privilege::fromName(name));
            answer(response, 200,
                   QJsonDocument(QJsonObject{{QStringLiteral("level"), level}}).toJson(QJsonDocument::Compact));
            return;
        }
        // The directory needs at least read level 1 on the users-and-departments page's privilege.
        if (!session.hasPrivilege(common::Privilege(typeid(common::IUsersAndDepartmentsPage)), 1)) {
            answer(response, 403, "Access denied");
            return;
        }
        answer(response, 200,
               QJsonDocument(client::DirectoryListing::read(entityService_).toJson()).toJson(QJsonDocument::Compact));
    } catch (std::exception const& e) {
        qWarning() << "Client directory request failed:" << e.what();
        // The client sees only a generic text; the reason stays in the log.
        answer(response, 500, "Internal server error.");
    }
}

} // namespace host
} // namespace vantor
