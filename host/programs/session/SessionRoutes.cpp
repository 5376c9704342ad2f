/*
 * Serves the host's session routes through the plug-in dispatch interface. service() refuses every
 * verb but POST and sends log-ins to login() without a token. For the other routes it first checks
 * the "auth-token" header with the authentication service, then calls logout() or endTask(). A
 * log-in passes a size limit, JSON parsing and the companyId check. With a user name and password
 * it then goes through the per-address LoginThrottle, and each admit() that lets it in is closed
 * by finish() or withdraw(). Logout and task ends pass the token on to the signal server and the
 * HostServer, which tell the dispatchers.
 */
#include "host/programs/session/SessionRoutes.h"

#include "host/net/auth/AuthenticationService.h"
#include "host/net/auth/LoginThrottle.h"
#include "host/net/server/HostServer.h"
#include "host/net/server/PeerKey.h"
#include "host/net/signal/SignalServer.h"
#include "host/core/helpers/LogFormat.h"
#include "host/core/serialization/JsonDocumentReader.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cmath>
#include <limits>

using vexo::serialization::JsonDocumentReader;

namespace vantor {
namespace host {

namespace {

// No log-in body comes near this: a larger one is refused before it is read.
constexpr int maxLoginBody = 64 * 1024;

// Sets only the status and body, so headers a caller inserted before it (such as "Retry-After")
// stay in the response.
void answer(common::PluginHttpResponse& response, int status, QByteArray const& body)
{
    response.status = status;
    response.body = body;
}

bool readObject(QByteArray const& body, QJsonObject* object)
{
    QJsonParseError error;
    const QJsonDocument document = JsonDocumentReader::read(body, &error);
    // A parse error and a document that is a JSON array or scalar both give false, and *object is
    // then left untouched.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    *object = document.object();
    return true;
}

// The log-in's "companyId": absent, every company (-1); else a JSON number that is a
// whole number from -1 to the largest int. False for any other value (null, a text, a
// fraction, out of range).
bool readCompanyId(QJsonObject const& credentials, int* companyId)
{
    const QJsonValue value = credentials.value(QStringLiteral("companyId"));
    // Only a missing key means -1: an explicit null is no double and is refused below.
    if (value.isUndefined()) {
        *companyId = -1;
        return true;
    }
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // A NaN fails both comparisons, so the negation refuses it too. Examples: 3.0 gives 3; 2.5
    // fails the floor test; -2 and 2147483648 fail the range.
    if (!(number >= -1.0 && number <= static_cast<double>(std::numeric_limits<int>::max())) ||
        std::floor(number) != number)
        return false;
    *companyId = static_cast<int>(number);
    return true;
}

} // namespace

SessionRoutes::SessionRoutes(std::shared_ptr<common::AuthenticationService> authenticationService,
                             server::HostServer* server, std::shared_ptr<SignalServer> signalServer,
                             std::shared_ptr<common::LoginThrottle> throttle)
    : authenticationService_(std::move(authenticationService))
    , server_(server)
    , signalServer_(std::move(signalServer))
    , throttle_(throttle ? std::move(throttle) : std::make_shared<common::LoginThrottle>())
{
}

SessionRoutes::~SessionRoutes() = default;

bool SessionRoutes::canRouteRequest(common::PluginHttpRequest& request)
{
    return request.path == "/session/login" || request.path == "/session/logout" || request.path == "/tasks/cancel" ||
           request.path == "/tasks/terminate";
}

void SessionRoutes::service(common::PluginHttpRequest& request, common::PluginHttpResponse& response)
{
    if (request.verb != "POST") {
        answer(response, 405, "Method not allowed");
        return;
    }
    if (request.path == "/session/login") {
        login(request, response);
        return;
    }
    // HostServer's plug-in path lower-cases header names, so this lookup matches "Auth-Token" as
    // sent by any client.
    const QString token = QString::fromUtf8(request.headers.value("auth-token"));
    // The session is checked before either body is read, and a missing authentication service also
    // answers 401.
    if (token.isEmpty() || !authenticationService_ || !authenticationService_->getCallerContext(token).isValid()) {
        answer(response, 401, "Authentication required");
        return;
    }
    if (request.path == "/session/logout")
        logout(token, response);
    else
        endTask(request, token, request.path == "/tasks/terminate", response);
}

void SessionRoutes::login(common::PluginHttpRequest const& request, common::PluginHttpResponse& response)
{
    // Checked before parsing, so a 70 KiB body gets 413 even when it is no JSON.
    if (request.body.size() > maxLoginBody) {
        answer(response, 413, "Payload too large.");
        return;
    }
    QJsonObject credentials;
    if (!readObject(request.body, &credentials)) {
        answer(response, 400, "Failed to parse JSON body.");
        return;
    }
    int companyId = -1;
    if (!readCompanyId(credentials, &companyId)) {
        answer(response, 400, "Bad request: companyId must be a whole number, -1 or more.");
        return;
    }
    // toString() gives an empty string for a missing or non-text value, which skips the check
    // below and ends in 401.
    const QString userName = credentials.value(QStringLiteral("userName")).toString();
    const QString password = credentials.value(QStringLiteral("password")).toString();
    std::experimental::optional<common::AuthenticationService::IssuedToken> issued;
    // Without the service, a user name or a password, the throttle is never consulted: a plain 401
    // that counts as no failure of the address.
    if (authenticationService_ && !userName.isEmpty() && !password.isEmpty()) {
        const std::string peer = server::PeerKey::of(request.peerAddress.toStdString());
        const common::LoginThrottle::Client client{request.peerAddress.toStdString(), request.peerPort,
                                                   request.keptConnection};
        // The admission also carries the recent count and queue time that peerLogin receives, so
        // the password check sees the same slot the throttle gave.
        const auto admission = throttle_->admit(peer, client);
        if (!admission.admitted) {
            if (admission.report)
                qWarning().noquote() << QStringLiteral("SessionRoutes: log-ins from %1 refused (429): too many "
                                                       "failed, the address gets one password check a second "
                                                       "(further refusals of it are not logged for a minute)")
                                            .arg(QString::fromStdString(peer));
            response.headers.insert("Retry-After", QByteArray::number(admission.retryAfterSeconds));
            answer(response, 429, "Too many log-in attempts.");
            return;
        }
        common::AuthenticationService::PeerLogin result;
        // On an exception the slot is closed as a failure before rethrowing; left open, the
        // address would keep an unfinished admission, and HostServer turns the rethrow into 500.
        try {
            result = authenticationService_->peerLogin(userName, password, companyId,
                                                       {admission.recent, admission.queuedSince});
        } catch (...) {
            throttle_->finish(peer, false);
            throw;
        }
        if (result.lineFull) {
            // Not the address's failure: its password was not checked.
            throttle_->withdraw(peer, client, admission);
            // Retry-After comes from the throttle's fixed line delay, not from this address's
            // admission.
            const auto retryAfter = common::LoginThrottle::lineRetryAfter.count();
            response.headers.insert("Retry-After", QByteArray::number(static_cast<int>(retryAfter)));
            answer(response, 503, "Too many log-ins waiting.");
            return;
        }
        issued = result.issued;
        // A right password for a company the administrator may not act for counts as a
        // failure, as a wrong one: else the next answers of the address (no 429 where a
        // wrong password would have led to one) would tell that the password was right.
        throttle_->finish(peer, static_cast<bool>(issued));
    }
    // The same answer, headers and log line for a wrong password and for a right one for
    // a company the administrator may not act for.
    if (!issued) {
        // Only the user name is logged, never the password.
        qInfo() << "Log-in refused for" << userName;
        answer(response, 401, "Authentication failed");
        return;
    }
    qInfo() << "Log-in of" << userName << "session" << issued->id;
    QJsonObject session;
    session.insert(QStringLiteral("token"), issued->token);
    // The host's local time with its offset, as the host program's lines write it.
    session.insert(QStringLiteral("expiry"), LogFormat::isoWithOffset(issued->expiry));
    // "signalUrl" is included only when a signal server exists.
    if (signalServer_)
        session.insert(QStringLiteral("signalUrl"), signalServer_->url());
    // The compact object starts with '{', so HostServer sends this 200 as JSON.
    answer(response, 200, QJsonDocument(session).toJson(QJsonDocument::Compact));
}

void SessionRoutes::logout(QString const& token, common::PluginHttpResponse& response)
{
    // The token is revoked first, so it no longer validates while its sockets close and its calls
    // end.
    authenticationService_->revokeToken(token);
    if (signalServer_)
        signalServer_->closeToken(token);
    if (server_)
        server_->clientDisconnected(token);
    qInfo() << "Log-out of a session";
    answer(response, 200, "{}");
}

void SessionRoutes::endTask(common::PluginHttpRequest const& request, QString const& token, bool terminate,
                            common::PluginHttpResponse& response)
{
    QJsonObject body;
    if (!readObject(request.body, &body)) {
        answer(response, 400, "Failed to parse JSON body.");
        return;
    }
    // A missing or malformed "request-id" header gives a null UUID and so 400.
    const QUuid requestId(QString::fromUtf8(request.headers.value("request-id")));
    if (requestId.isNull()) {
        answer(response, 400, "Bad request");
        return;
    }
    // A missing "service" gives an empty name, which no dispatcher has, and so 404.
    const QString service = body.value(QStringLiteral("service")).toString();
    // The caller's token goes along, so the dispatcher can confine the cancel or terminate to that
    // token's own calls.
    const bool known = server_ && (terminate ? server_->terminateTask(service, requestId, token)
                                             : server_->cancelTask(service, requestId, token));
    if (!known) {
        answer(response, 404, "Service not found");
        return;
    }
    answer(response, 200, "{}");
}

} // namespace host
} // namespace vantor
