/*
 * Serves the worker-data HTTP route outside the generic dispatcher. It matches the path, logs the
 * request with the token reduced to tokenLogText, authenticates before decoding, decodes the body
 * into worker records and asks the authorizator. It then runs the service's import and turns the
 * task's end into the status and envelope of the reply. Every answer goes through the one respond
 * lambda, which also logs the status; a task failure sets a shared flag so the code after runSync
 * does not answer a second time.
 */
#include "server/SelvaranAPIServiceDispatchHandler.h"

#include "common/SelvaranWorkerData.h"
#include "common/ISelvaranAPIService.h"
#include "common/ISelvaranAPIServiceAuthorizator.h"
#include "host/core/api/APIException.h"
#include "host/net/auth/IAuthenticationService.h"
#include "host/net/dispatcher/HTTPStatusCode.h"
#include "host/core/services/InvocationContext.h"
#include "serialization/Envelope.h"
#include "server/TokenLogText.h"
#include "host/core/serialization/JsonDocumentReader.h"

#include <QByteArrayList>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>
#include <QUuid>

#include <experimental/optional>
#include <stdexcept>

using vexo::serialization::JsonDocumentReader;

namespace vantor {
namespace server {

namespace {

// Compared byte for byte with the fourth and fifth path parts, counted from the first non-empty
// one.
const QByteArray serviceName("SelvaranAPIService");
const QByteArray methodName("WorkerDataProxy");

QString now()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

// A request path in a log line: quoted, its control characters escaped.
QString pathLogText(QByteArray const& path)
{
    QString text;
    // QDebug with nospace writes the byte array quoted and escaped into text; the temporary QDebug
    // flushes into the string when it is destroyed at the end of this statement.
    QDebug(&text).nospace() << path;
    return text;
}

// The index of the first non-empty part; -1 when there is none.
int firstNonEmpty(QByteArrayList const& parts)
{
    // Leading slashes give empty parts: "/a/b".split('/') is ["", "a", "b"], so the result is 1.
    for (int i = 0; i < parts.size(); ++i)
        if (!parts[i].isEmpty())
            return i;
    return -1;
}

// The workers of a body that is a JSON array of objects; throws for anything else.
QList<backend::SelvaranWorkerData> decodeWorkers(QByteArray const& body)
{
    QJsonParseError error;
    const QJsonDocument document = JsonDocumentReader::read(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw std::invalid_argument("The body is no JSON array.");
    QList<backend::SelvaranWorkerData> workers;
    for (auto const& element : document.array()) {
        if (!element.isObject())
            throw std::invalid_argument("An element of the array is no object.");
        // Each element is written back out as its own JSON text so that deserializeDirectly reads
        // one record at a time; anything thrown here or above leaves the loop, and service answers
        // it with 400.
        const QString text = QString::fromUtf8(QJsonDocument(element.toObject()).toJson(QJsonDocument::Indented));
        workers << vexo::serialization::deserializeDirectly<backend::SelvaranWorkerData>(text);
    }
    return workers;
}

} // namespace

SelvaranAPIServiceDispatchHandler::SelvaranAPIServiceDispatchHandler(
    std::shared_ptr<common::IAuthenticationService> authenticationService,
    std::shared_ptr<common::ISelvaranAPIService> service,
    std::shared_ptr<common::ISelvaranAPIServiceAuthorizator> authorizator,
    std::shared_ptr<common::IEntityService> entityService,
    std::shared_ptr<common::EntityCacheService> entityCacheService)
    : authenticationService_(std::move(authenticationService))
    , service_(std::move(service))
    , authorizator_(std::move(authorizator))
    , entityService_(std::move(entityService))
    , entityCacheService_(std::move(entityCacheService))
{
}

SelvaranAPIServiceDispatchHandler::~SelvaranAPIServiceDispatchHandler() = default;

// Accepts a request by its path alone; the verb is not looked at here.
bool SelvaranAPIServiceDispatchHandler::canRouteRequest(common::PluginHttpRequest& request)
{
    const QByteArrayList parts = request.path.split('/');
    const int i = firstNonEmpty(parts);
    if (i < 0)
        return false;
    // Exactly five parts from the first non-empty one, the last two naming service and method:
    // "/a/b/c/SelvaranAPIService/WorkerDataProxy" splits into six parts with i = 1, and 6 == 1 +
    // 5.
    return parts.size() == i + 5 && parts[i + 3] == serviceName && parts[i + 4] == methodName;
}

void SelvaranAPIServiceDispatchHandler::service(common::PluginHttpRequest& request,
                                                common::PluginHttpResponse& response)
{
    const QByteArray path = request.path;
    // The lambda holds its own copy of path, so the failure handler, which copies respond, can
    // still log the path.
    auto respond = [&response, path](HTTPStatusCode status, QString const& text) {
        const int code = toInt(status);
        qDebug() << now() << "Response:" << code;
        if (code != 200)
            qInfo() << "HTTP request" << path << "resulted code:" << code;
        response.status = code;
        response.body = text.toUtf8();
    };

    const QByteArrayList parts = path.split('/');
    const int i = firstNonEmpty(parts);
    // The same shape test as canRouteRequest, repeated so that a request reaching service directly
    // still gets a 400 that names which part was wrong.
    if (i < 0 || parts.size() != i + 5) {
        qWarning().noquote() << now() + QStringLiteral(": Invalid request");
        respond(HTTPStatusCode::BadRequest, QStringLiteral("Bad request"));
        return;
    }
    if (parts[i + 3] != serviceName) {
        respond(HTTPStatusCode::BadRequest, QStringLiteral("Bad request: Invalid service."));
        return;
    }
    if (parts[i + 4] != methodName) {
        respond(HTTPStatusCode::BadRequest, QStringLiteral("Bad request: Invalid method."));
        return;
    }

    const QByteArray token = request.headers.value("auth-token");
    std::experimental::optional<QUuid> requestId;
    try {
        const QByteArray value = request.headers.value("request-id");
        // The header value is cut at its first NUL byte and trimmed before QUuid parses it; a text
        // QUuid cannot read gives the null uuid, and then no request id is kept.
        const int nul = value.indexOf('\0');
        const QUuid id(QString::fromUtf8(nul < 0 ? value : value.left(nul)).trimmed());
        if (!id.isNull())
            requestId = id;
    } catch (...) {
    }
    // The same NUL cut as for the request id, so the token that is logged and the token that is
    // looked up are the same text.
    const int tokenEnd = token.indexOf('\0');
    const QString tokenText = QString::fromUtf8(tokenEnd < 0 ? token : token.left(tokenEnd));
    // The token itself is a secret: the line tells only whether one came, and its length.
    qDebug() << now() << "Request:" << path << " Token: " << tokenLogText(tokenText) << "Request ID:"
             << (requestId ? requestId->toString() : QStringLiteral("-"));
    // Only a warning: an empty body goes on and, once the token is accepted, fails decodeWorkers
    // and is answered 400.
    if (request.body.isEmpty() && (request.verb == "POST" || request.verb == "PUT"))
        qWarning() << "Request body is empty. Method:" << QString::fromLatin1(request.verb) << "Url: " << path;

    // Lives until service returns, so it covers decoding, authorization and the run of the task
    // below.
    backend::InvocationContext::Scope invocation;
    // The token before the body: a peer without a session costs no decoding.
    common::CallerContext context;
    context.token = tokenText;
    // Without an authentication service the context is a default one holding only the token, and
    // isValid decides on that.
    if (authenticationService_)
        context = authenticationService_->getCallerContext(tokenText);
    if (!context.isValid()) {
        respond(HTTPStatusCode::Unauthorized, QStringLiteral("Authentication required"));
        return;
    }

    QList<backend::SelvaranWorkerData> workers;
    try {
        workers = decodeWorkers(request.body);
    } catch (...) {
        respond(HTTPStatusCode::BadRequest, QStringLiteral("Failed to parse JSON body."));
        return;
    }

    // A missing authorizator is answered 403 and the import does not run.
    if (!authorizator_) {
        respond(HTTPStatusCode::Forbidden, QStringLiteral("Unable to authorize"));
        return;
    }
    if (!authorizator_->WorkerDataProxy(context, workers)) {
        // The session may have ended while the body was decoded.
        if (context.isValid())
            respond(HTTPStatusCode::Forbidden, QStringLiteral("Access denied"));
        else
            respond(HTTPStatusCode::Unauthorized, QStringLiteral("Authentication required"));
        return;
    }

    // Shared with the failure handler, which sets it once it has answered, so the code after
    // runSync does not answer again.
    auto replied = std::make_shared<bool>(false);
    // A missing service and a service that gives no task both end in 500.
    auto task = service_ ? service_->WorkerDataProxy(workers) : nullptr;
    if (!task) {
        respond(HTTPStatusCode::InternalServerError, QStringLiteral("Internal server error."));
        return;
    }
    // An APIException yields a code and a text, answered 200 with an error envelope carrying both;
    // any other exception gets a generic 500.
    task->onFailed(
        [replied, respond, path](std::shared_ptr<vexo::common::AsyncTask> failed) {
            *replied = true;
            const auto error = common::APIException::extractFromExceptionPtr(failed->getStoredException());
            if (error) {
                const QString text = vexo::serialization::serializeToEnvelope(error->first, error->second);
                respond(HTTPStatusCode::OK, text);
                qDebug() << text.toUtf8();
            } else {
                // The one line that names the cause; the answer stays generic.
                qWarning().noquote() << "HTTP request" << pathLogText(path) << "failed:"
                                     << failed->storedExceptionText();
                respond(HTTPStatusCode::InternalServerError, QStringLiteral("Internal server error."));
            }
        },
        false, nullptr);
    // The answer waits until runSync returns; only then is the status chosen from replied and the
    // task's state.
    task->runSync(false);
    // The failure handler has already answered.
    if (*replied)
        return;
    // The HFE must learn whether its workers were taken: 200 only when the import ran
    // to its end.
    if (task->state() == vexo::common::AsyncTask::State::Finished)
        respond(HTTPStatusCode::OK, vexo::serialization::serializeToEnvelope(0, QString()));
    else
        respond(HTTPStatusCode::ServiceUnavailable, QStringLiteral("Request has been terminated."));
}

} // namespace server
} // namespace vantor
