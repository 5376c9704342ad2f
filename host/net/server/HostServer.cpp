#include "host/net/server/HostServer.h"

#include "host/net/server/ConnectionLoop.h"
#include "host/net/server/ConnectionReader.h"
#include "host/net/server/GuardedServer.h"
#include "host/net/server/ListenAddress.h"
#include "host/net/server/RequestFraming.h"
#include "host/net/server/ServerConnection.h"

#include <httplib.h>

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace vantor {
namespace server {

namespace {

const char* textType = "text/plain; charset=utf-8";
const char* jsonType = "application/json; charset=utf-8";

void answer(httplib::Response& response, int status, QByteArray const& body)
{
    response.status = status;
    // A 204 carries no body: clients never read one, so bytes sent with it would be
    // taken for the start of the next answer on a kept-alive connection.
    if (status == 204)
        return;
    const bool json = status == 200 && body.startsWith('{');
    response.set_content(body.constData(), static_cast<size_t>(body.size()), json ? jsonType : textType);
}

void answer(httplib::Response& response, HTTPStatusCode status, QString const& text)
{
    answer(response, toInt(status), text.toUtf8());
}

QByteArray headerValue(httplib::Request const& request, const char* name)
{
    if (!request.has_header(name))
        return QByteArray();
    return QByteArray::fromStdString(request.get_header_value(name));
}

// The text of a refusal the HTTP library makes itself (its bodies are empty).
QString refusalText(int status)
{
    switch (status) {
    case 400: return QStringLiteral("Bad request");
    case 404: return QStringLiteral("Not found");
    case 405: return QStringLiteral("Method not allowed");
    case 408: return QStringLiteral("Request timeout.");
    case 413: return QStringLiteral("Payload too large.");
    case 414: return QStringLiteral("URI too long.");
    case 415: return QStringLiteral("Unsupported media type.");
    case 416: return QStringLiteral("Range not satisfiable.");
    case 431: return QStringLiteral("Request header fields too large.");
    case 500: return QStringLiteral("Internal server error.");
    default: return QStringLiteral("Request refused.");
    }
}

// Asks that the connection closes after the answer (the library itself says so when
// the client asked for it).
void closeAfterAnswer(httplib::Request const& request, httplib::Response& response)
{
    if (request.get_header_value("Connection") != "close")
        response.set_header("Connection", "close");
    if (auto* connection = ServerConnection::current())
        connection->closeAfterAnswer();
}

// Whether the HTTP library closes the connection after the answer because the request
// asks for it (as the library reads the request: "Connection: close", or HTTP/1.0
// without "Connection: Keep-Alive").
bool closesAtItsAsking(httplib::Request const& request)
{
    const std::string connection = request.get_header_value("Connection");
    return connection == "close" || (request.version == "HTTP/1.0" && connection != "Keep-Alive");
}

// An answer after which the connection closes (the rest of the request is dropped).
void answerAndClose(httplib::Request const& request, httplib::Response& response, int status, QString const& text)
{
    answer(response, status, text.toUtf8());
    closeAfterAnswer(request, response);
}

qint64 headerBytes(httplib::Request const& request)
{
    qint64 bytes = 0;
    for (auto const& header : request.headers)
        bytes += static_cast<qint64>(header.first.size() + header.second.size() + 4);
    return bytes;
}

bool holdsNul(httplib::Request const& request)
{
    for (auto const& header : request.headers)
        if (header.first.find('\0') != std::string::npos || header.second.find('\0') != std::string::npos)
            return true;
    return false;
}

bool isDigits(std::string const& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Tells the connection how long the request's body is (one usable Content-Length),
// so that after a refusal it drops no more than the rest of it.
void noteBodyLength(httplib::Request const& request)
{
    auto* connection = ServerConnection::current();
    if (!connection || request.get_header_value_count("Content-Length") != 1)
        return;
    const std::string value = request.get_header_value("Content-Length");
    if (isDigits(value) && value.size() <= 18 && !request.has_header("Transfer-Encoding"))
        connection->setBodyLength(std::stoll(value));
}

// The values of all the request's fields of a name, as the library keeps them.
std::vector<std::string> headerValues(httplib::Request const& request, const char* name)
{
    std::vector<std::string> values;
    const auto range = request.headers.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        values.push_back(it->second);
    return values;
}

// Refuses, for every verb, header fields past their limit or holding a NUL byte, and a
// head that another reader could frame otherwise: whitespace before a field's colon, a
// transfer coding other than chunked alone; and a body in a content coding other than
// identity, before anything decodes it. The connection closes after the refusal. True
// when it answered.
bool refuseHead(httplib::Request const& request, httplib::Response& response, qint64 maxHeaderBytes)
{
    if (headerBytes(request) > maxHeaderBytes) {
        answerAndClose(request, response, 431, QStringLiteral("Request header fields too large."));
        return true;
    }
    // A value cut at a NUL byte would be taken for another (a token's prefix).
    if (holdsNul(request)) {
        answerAndClose(request, response, 400, QStringLiteral("Bad request: invalid header."));
        return true;
    }
    for (auto const& header : request.headers)
        if (RequestFraming::spaceBeforeColon(header.first)) {
            answerAndClose(request, response, 400, QStringLiteral("Bad request: invalid header."));
            return true;
        }
    if (request.has_header("Transfer-Encoding")) {
        switch (RequestFraming::transferCoding(headerValues(request, "Transfer-Encoding"))) {
        case RequestFraming::Coding::Chunked:
            break;
        case RequestFraming::Coding::NotLast:
            answerAndClose(request, response, 400, QStringLiteral("Bad request: invalid transfer encoding."));
            return true;
        case RequestFraming::Coding::Unknown:
            answerAndClose(request, response, 501, QStringLiteral("Transfer encoding not implemented."));
            return true;
        }
    }
    if (!RequestFraming::identityCoding(headerValues(request, "Content-Encoding"))) {
        answerAndClose(request, response, 415, refusalText(415));
        response.set_header("Accept-Encoding", "identity");
        return true;
    }
    return false;
}

// The first answer of a remote call; later ones are dropped, also after the request
// was answered.
struct CallAnswer {
    std::mutex mutex;
    bool given = false;
    HTTPStatusCode status = HTTPStatusCode::InternalServerError;
    QString text;
};

} // namespace

struct HostServer::Impl {
    std::unique_ptr<httplib::Server> server;
    // The library's parsing, routing and answering of one request.
    std::function<bool(ServerConnection&, bool*)> serve;
    std::unique_ptr<ConnectionLoop> loop;
    mutable std::mutex mutex;
    QMap<QString, std::shared_ptr<IDispatcher>> dispatchers;
    QList<std::shared_ptr<common::PluginDispatchHandler>> handlers;
    qint64 maxHeaderBytes = 0;
    qint64 maxBodyBytes = 0;

    QMap<QString, std::shared_ptr<IDispatcher>> dispatcherMap() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return dispatchers;
    }

    // One request whose head and body have arrived, on a request thread; what is to
    // follow on its connection.
    ConnectionLoop::After serveRequest(ServerConnection& connection);
    // Requests without a body (GET, OPTIONS).
    void handleWithoutBody(httplib::Request const& request, httplib::Response& response);
    // Requests with a body: read here, within the limit, before they are handled.
    void handleWithBody(httplib::Request const& request, httplib::Response& response,
                        httplib::ContentReader const& reader);
    void handle(httplib::Request const& request, QByteArray const& body, httplib::Response& response);
    void remoteCall(QStringList const& parts, httplib::Request const& request, QByteArray const& body,
                    httplib::Response& response);
    void pluginRoute(httplib::Request const& request, QByteArray const& body, httplib::Response& response);
};

HostServer::HostServer(Options options) : options_(std::move(options)), impl_(new Impl) {}

HostServer::~HostServer()
{
    stop();
}

void HostServer::registerDispatcher(QString const& service, std::shared_ptr<IDispatcher> dispatcher)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->dispatchers.insert(service, std::move(dispatcher));
}

void HostServer::addPluginDispatchHandler(std::shared_ptr<common::PluginDispatchHandler> handler)
{
    if (!handler)
        return;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->handlers.append(std::move(handler));
}

bool HostServer::start(QString* error)
{
    auto fail = [error](QString const& reason) {
        if (error)
            *error = reason;
        qWarning().noquote() << "HostServer: cannot start:" << reason;
        return false;
    };
    if (impl_->server)
        return fail(QStringLiteral("already started"));
    const auto milliseconds = [](int value) { return std::chrono::milliseconds(std::max(1, value)); };
    ConnectionReader::Limits limits;
    // The request line (up to the library's 8 KiB) and the header fields.
    limits.maxHeadBytes = static_cast<std::size_t>(std::max<qint64>(0, options_.maxHeaderBytes)) + 8 * 1024 + 4;
    // Chunk sizes may make the body on the wire larger than the body itself; this
    // bounds what a connection reads for one body whatever it holds.
    limits.maxBodyWireBytes = static_cast<std::size_t>(std::max<qint64>(0, options_.maxBodyBytes)) * 2 + 64 * 1024;
    limits.headerTimeout = milliseconds(options_.headerTimeoutMs);
    limits.bodyTimeout = milliseconds(options_.bodyTimeoutMs);
    limits.readTimeout = milliseconds(options_.readTimeoutMs);
    limits.writeTimeout = milliseconds(options_.writeTimeoutMs);
    limits.idleTimeout = milliseconds(options_.keepAliveTimeoutMs);
    SSL_CTX* tls = nullptr;
    if (options_.plainHttp) {
        auto* plain = new GuardedServer<httplib::Server>();
        impl_->server.reset(plain);
        impl_->serve = [plain](ServerConnection& connection, bool* closed) { return plain->serve(connection, closed); };
    } else {
        if (options_.certificatePath.isEmpty() || options_.keyPath.isEmpty())
            return fail(QStringLiteral("a server certificate and key are needed (or plain HTTP)"));
        const QByteArray certificate = options_.certificatePath.toLocal8Bit();
        const QByteArray key = options_.keyPath.toLocal8Bit();
        auto* secure = new GuardedServer<httplib::SSLServer>(certificate.constData(), key.constData());
        impl_->server.reset(secure);
        impl_->serve = [secure](ServerConnection& connection, bool* closed) {
            return secure->serve(connection, closed);
        };
        tls = secure->ssl_context();
    }
    auto& server = *impl_->server;
    if (!server.is_valid()) {
        impl_->server.reset();
        return fail(QStringLiteral("the server certificate or key cannot be used"));
    }
    server.set_payload_max_length(static_cast<size_t>(std::max<qint64>(0, options_.maxBodyBytes)));
    // Only what the library writes in its "Keep-Alive" header: the connections here
    // keep serving until they stay idle for the keep-alive time-out.
    server.set_keep_alive_timeout(std::max(1, options_.keepAliveTimeoutMs / 1000));
    server.set_keep_alive_max_count(1000000);
    impl_->maxHeaderBytes = options_.maxHeaderBytes;
    impl_->maxBodyBytes = std::max<qint64>(0, options_.maxBodyBytes);
    Impl* impl = impl_.get();
    // One entry for every verb.
    const httplib::Server::Handler entry = [impl](httplib::Request const& request, httplib::Response& response) {
        impl->handleWithoutBody(request, response);
    };
    const httplib::Server::HandlerWithContentReader bodyEntry =
        [impl](httplib::Request const& request, httplib::Response& response, httplib::ContentReader const& reader) {
            impl->handleWithBody(request, response, reader);
        };
    server.Get(".*", entry);
    server.Post(".*", bodyEntry);
    server.Put(".*", bodyEntry);
    server.Patch(".*", bodyEntry);
    server.Delete(".*", bodyEntry);
    server.Options(".*", entry);
    // The library's own refusals (a path no entry matches, a malformed request line, a
    // range it cannot serve, ...) have empty bodies: give them the host's short texts.
    const httplib::Server::HandlerWithResponse refusals = [](httplib::Request const& request,
                                                             httplib::Response& response) {
        auto* connection = ServerConnection::current();
        if ((connection && connection->answered()) || !response.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        answer(response, response.status, refusalText(response.status).toUtf8());
        // What follows a request the library could not take is no request.
        closeAfterAnswer(request, response);
        return httplib::Server::HandlerResponse::Handled;
    };
    server.set_error_handler(refusals);
    // Never reached through the entry above, which catches everything; kept so
    // that the library never puts an exception's text into a header.
    server.set_exception_handler([](httplib::Request const&, httplib::Response& response, std::exception_ptr) {
        answer(response, HTTPStatusCode::InternalServerError, QStringLiteral("Internal server error."));
    });

    // The listening socket is the host's own (the library's would share its port with
    // another program); the library's accepting loop never runs.
    // A name listens on one of its addresses: the first this machine can bind.
    QString reason;
    const QStringList addresses = ListenAddress::resolve(options_.address, &reason);
    const int listening =
        addresses.isEmpty() ? -1 : ListenAddress::listen(addresses, options_.port, &boundAddress_, &reason);
    if (listening < 0) {
        impl_->server.reset();
        return fail(QStringLiteral("cannot listen on %1: %2")
                        .arg(ListenAddress::withPort(options_.address, options_.port), reason));
    }
    port_ = ListenAddress::port(listening);

    ConnectionLoop::Settings settings;
    settings.reader.limits = limits;
    settings.reader.maxBodyBytes = static_cast<std::uint64_t>(impl_->maxBodyBytes);
    settings.bodyBudget = static_cast<std::uint64_t>(std::max<qint64>(0, options_.maxBufferedBodyBytes));
    settings.connectionsPerPeer = std::max(0, options_.maxConnectionsPerPeer);
    settings.requestThreads = static_cast<std::size_t>(std::max(1, options_.threads));
    impl_->loop.reset(new ConnectionLoop(listening, tls, settings, [impl](ServerConnection& connection) {
        return impl->serveRequest(connection);
    }));
    std::string loopReason;
    if (!impl_->loop->start(&loopReason)) {
        impl_->loop.reset();
        impl_->server.reset();
        return fail(QStringLiteral("the server cannot serve: %1").arg(QString::fromStdString(loopReason)));
    }
    return true;
}

void HostServer::stop()
{
    if (!impl_->loop)
        return;
    impl_->loop->stop();
    impl_->loop.reset();
    impl_->server.reset();
}

int HostServer::openConnections() const
{
    return impl_->loop ? impl_->loop->openConnections() : 0;
}

std::uint64_t HostServer::heldRequestBytes() const
{
    return impl_->loop ? impl_->loop->heldRequestBytes() : 0;
}

bool HostServer::isRunning() const
{
    return impl_->loop != nullptr;
}

QString HostServer::baseUrl() const
{
    return (options_.plainHttp ? QStringLiteral("http://") : QStringLiteral("https://")) +
           ListenAddress::withPort(options_.address, port_);
}

void HostServer::clientDisconnected(QString const& authToken)
{
    for (auto const& dispatcher : impl_->dispatcherMap())
        if (dispatcher && dispatcher->meta())
            emit dispatcher->meta()->onClientDisconnected(authToken);
}

bool HostServer::cancelTask(QString const& service, QUuid const& requestId, QString const& authToken)
{
    auto dispatcher = impl_->dispatcherMap().value(service);
    if (!dispatcher || !dispatcher->meta())
        return false;
    emit dispatcher->meta()->onAsyncTaskCancelled(requestId, authToken);
    return true;
}

bool HostServer::terminateTask(QString const& service, QUuid const& requestId, QString const& authToken)
{
    auto dispatcher = impl_->dispatcherMap().value(service);
    if (!dispatcher || !dispatcher->meta())
        return false;
    emit dispatcher->meta()->onAsyncTaskTerminated(requestId, authToken);
    return true;
}

ConnectionLoop::After HostServer::Impl::serveRequest(ServerConnection& connection)
{
    ServerConnection::setCurrent(&connection);
    bool closed = false;
    const bool ok = serve(connection, &closed);
    ServerConnection::setCurrent(nullptr);
    if (!ok)
        return ConnectionLoop::After::Close;
    // After a refusal the rest of the request is read and dropped before the close.
    if (connection.closingAfterAnswer())
        return ConnectionLoop::After::Linger;
    return closed ? ConnectionLoop::After::Close : ConnectionLoop::After::Keep;
}

void HostServer::Impl::handleWithoutBody(httplib::Request const& request, httplib::Response& response)
{
    if (auto* connection = ServerConnection::current())
        connection->markAnswered();
    noteBodyLength(request);
    if (refuseHead(request, response, maxHeaderBytes))
        return;
    // A body the library leaves unread would be taken for the next request. (Said before
    // the answer, as the other closes: a route learns whether the connection stays.)
    if (request.has_header("Transfer-Encoding") ||
        (request.has_header("Content-Length") && request.get_header_value("Content-Length") != "0"))
        closeAfterAnswer(request, response);
    handle(request, QByteArray(), response);
}

void HostServer::Impl::handleWithBody(httplib::Request const& request, httplib::Response& response,
                                      httplib::ContentReader const& reader)
{
    auto* connection = ServerConnection::current();
    if (connection)
        connection->markAnswered();
    noteBodyLength(request);
    // Refusals before the body is read; the connection closes after them.
    if (refuseHead(request, response, maxHeaderBytes))
        return;
    std::uint64_t length = 0;
    const auto lengthKind = RequestFraming::contentLength(headerValues(request, "Content-Length"),
                                                          static_cast<std::uint64_t>(maxBodyBytes), &length);
    if (lengthKind == RequestFraming::Length::Unusable) {
        answerAndClose(request, response, 400, QStringLiteral("Bad request: invalid content length."));
        return;
    }
    if (lengthKind == RequestFraming::Length::TooLarge) {
        answerAndClose(request, response, 413, QStringLiteral("Payload too large."));
        return;
    }
    const bool hasLength = lengthKind != RequestFraming::Length::Absent;
    // The library leaves a DELETE's body without a length unread.
    if (request.method == "DELETE" && !hasLength && request.has_header("Transfer-Encoding")) {
        answerAndClose(request, response, 400, QStringLiteral("Bad request: invalid content length."));
        return;
    }

    // Counted as it arrives (decoded), refused once it passes the limit.
    // Read into the form the handlers take, so that it is held once more, not twice.
    QByteArray body;
    // A body of a known length (it has arrived) is held once, without growing by doubling.
    if (hasLength && connection)
        body.reserve(static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(length), connection->input().size())));
    bool tooLarge = false;
    const auto take = [this, &body, &tooLarge](const char* data, size_t size) {
        if (static_cast<qint64>(body.size()) + static_cast<qint64>(size) > maxBodyBytes) {
            tooLarge = true;
            return false;
        }
        body.append(data, static_cast<int>(size));
        return true;
    };
    bool read = false;
    if (request.is_multipart_form_data()) {
        // Parts are nothing the host's handlers take: counted, not kept.
        size_t partBytes = 0;
        read = reader([](httplib::MultipartFormData const&) { return true; },
                      [this, &partBytes, &tooLarge](const char*, size_t size) {
                          partBytes += size;
                          tooLarge = static_cast<qint64>(partBytes) > maxBodyBytes;
                          return !tooLarge;
                      });
    } else {
        read = reader(take);
    }
    if (!read) {
        const auto failure = connection ? connection->failure() : ServerConnection::Failure::None;
        if (tooLarge || failure == ServerConnection::Failure::TooLarge)
            answerAndClose(request, response, 413, QStringLiteral("Payload too large."));
        else if (failure == ServerConnection::Failure::TimedOut)
            answerAndClose(request, response, 408, QStringLiteral("Request timeout."));
        else
            answerAndClose(request, response, 400, QStringLiteral("Bad request: unreadable body."));
        return;
    }
    // A length beside a transfer coding was ignored (the body was read as chunked):
    // another reader could have framed it by the length, so what follows on the
    // connection is no request. Nor is it behind an HTTP/1.0 request with a transfer
    // coding, which HTTP/1.0 readers do not know, whatever its Connection field asks.
    if (request.has_header("Transfer-Encoding") && (hasLength || request.version == "HTTP/1.0"))
        closeAfterAnswer(request, response);
    handle(request, body, response);
}

void HostServer::Impl::handle(httplib::Request const& request, QByteArray const& body, httplib::Response& response)
{
    try {
        const QString path = QString::fromStdString(request.path);
        const QStringList parts = path.split(QLatin1Char('/'));
        if (parts.size() == 4 && parts[0].isEmpty() && parts[1] == QLatin1String("api") && !parts[2].isEmpty() &&
            !parts[3].isEmpty()) {
            remoteCall(parts, request, body, response);
            return;
        }
        pluginRoute(request, body, response);
    } catch (std::exception const& error) {
        qWarning() << "HostServer: request to" << QString::fromStdString(request.path) << "failed:" << error.what();
        answer(response, HTTPStatusCode::InternalServerError, QStringLiteral("Internal server error."));
    } catch (...) {
        qWarning() << "HostServer: request to" << QString::fromStdString(request.path)
                   << "failed with an exception of an unknown type";
        answer(response, HTTPStatusCode::InternalServerError, QStringLiteral("Internal server error."));
    }
}

void HostServer::Impl::remoteCall(QStringList const& parts, httplib::Request const& request,
                                  QByteArray const& body, httplib::Response& response)
{
    const QString service = parts[2];
    const QString method = parts[3];
    auto dispatcher = dispatcherMap().value(service);
    if (!dispatcher) {
        answer(response, HTTPStatusCode::NotFound, QStringLiteral("Service not found"));
        return;
    }
    if (!dispatcher->canDispatch(QString::fromStdString(request.method), method)) {
        answer(response, HTTPStatusCode::NotFound, QStringLiteral("Method not found"));
        return;
    }
    const QString token = QString::fromUtf8(headerValue(request, "auth-token"));
    std::experimental::optional<QUuid> requestId;
    const QByteArray requestIdText = headerValue(request, "request-id").trimmed();
    if (!requestIdText.isEmpty()) {
        const QUuid id(requestIdText);
        if (id.isNull()) {
            answer(response, HTTPStatusCode::BadRequest, QStringLiteral("Bad request: invalid request id."));
            return;
        }
        requestId = id;
    }
    std::experimental::optional<int> companyId;
    const QByteArray companyText = headerValue(request, "company-id").trimmed();
    if (!companyText.isEmpty()) {
        bool ok = false;
        const int id = companyText.toInt(&ok);
        if (!ok) {
            answer(response, HTTPStatusCode::BadRequest, QStringLiteral("Bad request: invalid company id."));
            return;
        }
        companyId = id;
    }
    auto callAnswer = std::make_shared<CallAnswer>();
    IDispatcher::Responder responder = [callAnswer](HTTPStatusCode status, QString const& text) {
        std::lock_guard<std::mutex> lock(callAnswer->mutex);
        if (callAnswer->given) {
            qWarning() << "HostServer: a second answer to one call was dropped; status" << toInt(status);
            return;
        }
        callAnswer->given = true;
        callAnswer->status = status;
        callAnswer->text = text;
    };
    dispatcher->doDispatch(token, method, QString::fromUtf8(body),
                           requestId, companyId, responder);
    std::lock_guard<std::mutex> lock(callAnswer->mutex);
    if (!callAnswer->given) {
        // Later answers of handlers still running elsewhere are dropped.
        callAnswer->given = true;
        answer(response, HTTPStatusCode::InternalServerError, QStringLiteral("Internal server error."));
        return;
    }
    answer(response, callAnswer->status, callAnswer->text);
}

void HostServer::Impl::pluginRoute(httplib::Request const& request, QByteArray const& body,
                                   httplib::Response& response)
{
    common::PluginHttpRequest pluginRequest;
    for (auto const& header : request.headers)
        pluginRequest.headers.insert(QByteArray::fromStdString(header.first).toLower(),
                                     QByteArray::fromStdString(header.second));
    // (Shared, not copied: the body is held once.)
    pluginRequest.body = body;
    pluginRequest.verb = QByteArray::fromStdString(request.method);
    pluginRequest.path = QByteArray::fromStdString(request.path);
    const auto queryStart = request.target.find('?');
    if (queryStart != std::string::npos)
        pluginRequest.query = QByteArray::fromStdString(request.target.substr(queryStart + 1));
    if (auto* connection = ServerConnection::current()) {
        pluginRequest.peerAddress = QByteArray::fromStdString(connection->peerAddress());
        pluginRequest.peerPort = connection->peerPort();
        if (!connection->closingAfterAnswer() && !closesAtItsAsking(request))
            pluginRequest.keptConnection = connection->liveness();
    }

    QList<std::shared_ptr<common::PluginDispatchHandler>> handlers;
    {
        std::lock_guard<std::mutex> lock(mutex);
        handlers = this->handlers;
    }
    for (auto const& handler : handlers) {
        if (!handler->canRouteRequest(pluginRequest))
            continue;
        common::PluginHttpResponse pluginResponse;
        handler->service(pluginRequest, pluginResponse);
        if (pluginResponse.status < 100 || pluginResponse.status > 599) {
            answer(response, HTTPStatusCode::InternalServerError, QStringLiteral("Internal server error."));
            return;
        }
        answer(response, pluginResponse.status, pluginResponse.body);
        for (auto it = pluginResponse.headers.cbegin(); it != pluginResponse.headers.cend(); ++it)
            response.set_header(it.key().toStdString(), it.value().toStdString());
        return;
    }
    answer(response, HTTPStatusCode::NotFound, QStringLiteral("Not found"));
}

} // namespace server
} // namespace vantor
