/*
 * Runs the host's HTTP or HTTPS endpoint with cpp-httplib. start() builds and binds the server,
 * routes every verb on every path to Impl::handle, and runs the listening loop on a thread of its
 * own until stop() joins it. handle() checks the header size, then sends "/api/<service>/<method>"
 * paths to remoteCall(), which hands them to a registered IDispatcher. Every other path goes to
 * pluginRoute(), which offers it to the plug-in handlers. Registration and request threads share
 * the dispatcher map and handler list, so each use copies them under Impl's mutex and calls out
 * with the lock released.
 */
#include "host/server/HostServer.h"

#include <httplib.h>

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <typeinfo>

namespace vantor {
namespace server {

namespace {

const char* textType = "text/plain; charset=utf-8";
const char* jsonType = "application/json; charset=utf-8";

// Every answer from this file goes through here, so status and content type are set in one place.
void answer(httplib::Response& response, int status, QByteArray const& body)
{
    response.status = status;
    // A 204 carries no body: clients never read one, so bytes sent with it would be
    // taken for the start of the next answer on a kept-alive connection.
    if (status == 204)
        return;
    // The JSON type is chosen only for a 200 whose body starts with '{': "{}" goes out as JSON,
    // "Not found" and any 4xx or 5xx body as text.
    const bool json = status == 200 && body.startsWith('{');
    response.set_content(body.constData(), static_cast<size_t>(body.size()), json ? jsonType : textType);
}

void answer(httplib::Response& response, HTTPStatusCode status, QString const& text)
{
    answer(response, toInt(status), text.toUtf8());
}

// An absent header and an empty one both give an empty array, which callers treat as not given.
QByteArray headerValue(httplib::Request const& request, const char* name)
{
    if (!request.has_header(name))
        return QByteArray();
    return QByteArray::fromStdString(request.get_header_value(name));
}

// The first answer of a remote call; later ones are dropped, also after the request
// was answered.
struct CallAnswer {
    // Guards the fields below, shared by the responder (which may run on any thread) and
    // remoteCall's final read.
    std::mutex mutex;
    bool given = false;
    HTTPStatusCode status = HTTPStatusCode::InternalServerError;
    QString text;
};

} // namespace

struct HostServer::Impl {
    std::unique_ptr<httplib::Server> server;
    mutable std::mutex mutex;
    // Keyed by service name, so registering a name a second time replaces the earlier dispatcher.
    QMap<QString, std::shared_ptr<IDispatcher>> dispatchers;
    QList<std::shared_ptr<common::PluginDispatchHandler>> handlers;
    // Atomic because isRunning() reads it on other threads while the listening thread clears it
    // when the loop ends.
    std::atomic<bool> running{false};
    qint64 maxHeaderBytes = 0;

    // Returns a copy so callers can iterate and emit without holding the mutex.
    QMap<QString, std::shared_ptr<IDispatcher>> dispatcherMap() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return dispatchers;
    }

    void handle(httplib::Request const& request, httplib::Response& response);
    void remoteCall(QStringList const& parts, httplib::Request const& request, httplib::Response& response);
    void pluginRoute(httplib::Request const& request, httplib::Response& response);
};

HostServer::HostServer(Options options) : options_(std::move(options)), impl_(new Impl) {}

HostServer::~HostServer()
{
    // Stopping here joins the listening thread before Impl, which that thread uses through a raw
    // pointer, is destroyed.
    stop();
}

void HostServer::registerDispatcher(QString const& service, std::shared_ptr<IDispatcher> dispatcher)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->dispatchers.insert(service, std::move(dispatcher));
}

void HostServer::addPluginDispatchHandler(std::shared_ptr<common::PluginDispatchHandler> handler)
{
    // A null handler is ignored, so pluginRoute never sees one.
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
    // A second start() while a server exists fails; after stop() resets the server, start() can
    // run again.
    if (impl_->server)
        return fail(QStringLiteral("already started"));
    if (options_.plainHttp) {
        impl_->server.reset(new httplib::Server());
    } else {
        if (options_.certificatePath.isEmpty() || options_.keyPath.isEmpty())
            return fail(QStringLiteral("a server certificate and key are needed (or plain HTTP)"));
        const QByteArray certificate = options_.certificatePath.toLocal8Bit();
        const QByteArray key = options_.keyPath.toLocal8Bit();
        impl_->server.reset(new httplib::SSLServer(certificate.constData(), key.constData()));
    }
    auto& server = *impl_->server;
    // is_valid() also reports an SSL server whose certificate or key files could not be loaded;
    // the server is dropped so a later start() can try again.
    if (!server.is_valid()) {
        impl_->server.reset();
        return fail(QStringLiteral("the server certificate or key cannot be used"));
    }
    // Zero or negative thread counts become a single worker.
    const int threads = std::max(1, options_.threads);
    server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // A negative body limit becomes 0.
    server.set_payload_max_length(static_cast<size_t>(std::max<qint64>(0, options_.maxBodyBytes)));
    // Milliseconds split into seconds and microseconds: 2500 gives 2 s and 500000 µs, 10000 gives
    // 10 s and 0 µs.
    server.set_read_timeout(options_.readTimeoutMs / 1000, (options_.readTimeoutMs % 1000) * 1000);
    server.set_write_timeout(options_.writeTimeoutMs / 1000, (options_.writeTimeoutMs % 1000) * 1000);
    // Rounded down to whole seconds, at least 1: 5000 gives 5, and 800 gives 1.
    server.set_keep_alive_timeout(std::max(1, options_.keepAliveTimeoutMs / 1000));
    server.set_tcp_nodelay(true);
    impl_->maxHeaderBytes = options_.maxHeaderBytes;
    Impl* impl = impl_.get();
    // One entry for every verb; the body has been read (within the limit) when it runs.
    const httplib::Server::Handler entry = [impl](httplib::Request const& request, httplib::Response& response) {
        impl->handle(request, response);
    };
    server.Get(".*", entry);
    server.Post(".*", entry);
    server.Put(".*", entry);
    server.Patch(".*", entry);
    server.Delete(".*", entry);
    server.Options(".*", entry);
    // Never reached through the entry above, which catches everything; kept so
    // that the library never puts an exception's text into a header.
    server.set_exception_handler([](httplib::Request const&, httplib::Response& response, std::exception_ptr) {
        answer(response, HTTPStatusCode::InternalServerError, QStringLiteral("Internal server error."));
    });

    const std::string host = options_.address.toStdString();
    int port = options_.port;
    if (port == 0) {
        // Port 0 lets the system choose, and the chosen port is returned; a value of zero or less
        // means binding failed.
        port = server.bind_to_any_port(host);
        if (port <= 0) {
            impl_->server.reset();
            return fail(QStringLiteral("cannot bind to %1").arg(options_.address));
        }
    } else if (!server.bind_to_port(host, port)) {
        impl_->server.reset();
        return fail(QStringLiteral("cannot bind to %1:%2").arg(options_.address).arg(port));
    }
    // Stored so port() and baseUrl() report the port actually bound, also when 0 was asked for.
    port_ = static_cast<quint16>(port);
    impl_->running = true;
    thread_ = std::thread([impl] {
        impl->server->listen_after_bind();
        // Cleared when the loop returns, whether because of stop() or because listening ended
        // early.
        impl->running = false;
    });
    // A stop() before the listening loop runs would be lost: wait until it runs.
    while (impl_->running && !impl_->server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void HostServer::stop()
{
    if (!impl_->server)
        return;
    // Stopping the server makes listen_after_bind() return, so the join below cannot wait forever.
    impl_->server->stop();
    if (thread_.joinable())
        thread_.join();
    impl_->server.reset();
    impl_->running = false;
}

bool HostServer::isRunning() const
{
    return impl_->running;
}

QString HostServer::baseUrl() const
{
    return QStringLiteral("%1://%2:%3")
        .arg(options_.plainHttp ? QStringLiteral("http") : QStringLiteral("https"), options_.address)
        .arg(port_);
}

void HostServer::clientDisconnected(QString const& authToken)
{
    // Every dispatcher with a meta object is told, whatever service the token used.
    for (auto const& dispatcher : impl_->dispatcherMap())
        if (dispatcher && dispatcher->meta())
            emit dispatcher->meta()->onClientDisconnected(authToken);
}

bool HostServer::cancelTask(QString const& service, QUuid const& requestId, QString const& authToken)
{
    auto dispatcher = impl_->dispatcherMap().value(service);
    if (!dispatcher || !dispatcher->meta())
        return false;
    // True means only that the service exists; the signal is sent whether or not that request id
    // is still pending.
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

void HostServer::Impl::handle(httplib::Request const& request, httplib::Response& response)
{
    try {
        qint64 headerBytes = 0;
        // Each header counts its name and value plus 4 bytes: one header "a: bc" counts 7 against
        // maxHeaderBytes.
        for (auto const& header : request.headers)
            headerBytes += static_cast<qint64>(header.first.size() + header.second.size() + 4);
        if (headerBytes > maxHeaderBytes) {
            answer(response, HTTPStatusCode::RequestHeaderFieldsTooLarge,
                   QStringLiteral("Request header fields too large."));
            return;
        }
        const QString path = QString::fromStdString(request.path);
        const QStringList parts = path.split(QLatin1Char('/'));
        // "/api/orders/list" splits into "", "api", "orders", "list"; a trailing slash or a fourth
        // segment makes more than four parts and goes to the plug-in routes.
        if (parts.size() == 4 && parts[0].isEmpty() && parts[1] == QLatin1String("api") && !parts[2].isEmpty() &&
            !parts[3].isEmpty()) {
            remoteCall(parts, request, response);
            return;
        }
        pluginRoute(request, response);
    } catch (std::exception const& error) {
        qWarning() << "HostServer: request to" << QString::fromStdString(request.path)
                   << "failed with an exception of type" << typeid(error).name();
        answer(response, HTTPStatusCode::InternalServerError, QStringLiteral("Internal server error."));
    } catch (...) {
        qWarning() << "HostServer: request to" << QString::fromStdString(request.path) << "failed with an exception";
        answer(response, HTTPStatusCode::InternalServerError, QStringLiteral("Internal server error."));
    }
}

void HostServer::Impl::remoteCall(QStringList const& parts, httplib::Request const& request,
                                  httplib::Response& response)
{
    const QString service = parts[2];
    const QString method = parts[3];
    auto dispatcher = dispatcherMap().value(service);
    if (!dispatcher) {
        answer(response, HTTPStatusCode::NotFound, QStringLiteral("Service not found"));
        return;
    }
    // The HTTP verb is passed along, so a dispatcher may refuse a method for one verb and take it
    // for another.
    if (!dispatcher->canDispatch(QString::fromStdString(request.method), method)) {
        answer(response, HTTPStatusCode::NotFound, QStringLiteral("Method not found"));
        return;
    }
    const QString token = QString::fromUtf8(headerValue(request, "auth-token"));
    std::experimental::optional<QUuid> requestId;
    // Surrounding spaces are trimmed; an empty value leaves the optional empty, while a non-empty
    // text that is no UUID is refused.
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
        // The value must be a whole decimal int: "12" is taken, while "12.5" and "abc" give 400.
        const int id = companyText.toInt(&ok);
        if (!ok) {
            answer(response, HTTPStatusCode::BadRequest, QStringLiteral("Bad request: invalid company id."));
            return;
        }
        companyId = id;
    }
    auto callAnswer = std::make_shared<CallAnswer>();
    // The responder owns a shared CallAnswer, so handlers that answer after doDispatch returned
    // still find it alive.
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
    dispatcher->doDispatch(token, method, QString::fromUtf8(request.body.data(), static_cast<int>(request.body.size())),
                           requestId, companyId, responder);
    // The lock is held through the final read, so no answer can slip in between checking "given"
    // and writing the response.
    std::lock_guard<std::mutex> lock(callAnswer->mutex);
    if (!callAnswer->given) {
        // Later answers of handlers still running elsewhere are dropped.
        callAnswer->given = true;
        answer(response, HTTPStatusCode::InternalServerError, QStringLiteral("Internal server error."));
        return;
    }
    answer(response, callAnswer->status, callAnswer->text);
}

void HostServer::Impl::pluginRoute(httplib::Request const& request, httplib::Response& response)
{
    common::PluginHttpRequest pluginRequest;
    // Header names are lower-cased so plug-in routes can look them up in one spelling.
    for (auto const& header : request.headers)
        pluginRequest.headers.insert(QByteArray::fromStdString(header.first).toLower(),
                                     QByteArray::fromStdString(header.second));
    pluginRequest.body = QByteArray(request.body.data(), static_cast<int>(request.body.size()));
    pluginRequest.verb = QByteArray::fromStdString(request.method);
    pluginRequest.path = QByteArray::fromStdString(request.path);
    // The query is whatever follows the first '?' in the target, without the '?'.
    const auto queryStart = request.target.find('?');
    if (queryStart != std::string::npos)
        pluginRequest.query = QByteArray::fromStdString(request.target.substr(queryStart + 1));

    // Copied under the mutex so handlers run without the lock, and handlers added meanwhile wait
    // for the next request.
    QList<std::shared_ptr<common::PluginDispatchHandler>> handlers;
    {
        std::lock_guard<std::mutex> lock(mutex);
        handlers = this->handlers;
    }
    // The first handler in registration order whose canRouteRequest() accepts the request answers
    // it; later ones are never asked.
    for (auto const& handler : handlers) {
        if (!handler->canRouteRequest(pluginRequest))
            continue;
        common::PluginHttpResponse pluginResponse;
        handler->service(pluginRequest, pluginResponse);
        // Any status outside 100 to 599 is replaced with 500 rather than sent as set.
        if (pluginResponse.status < 100 || pluginResponse.status > 599) {
            answer(response, HTTPStatusCode::InternalServerError, QStringLiteral("Internal server error."));
            return;
        }
        answer(response, pluginResponse.status, pluginResponse.body);
        return;
    }
    answer(response, HTTPStatusCode::NotFound, QStringLiteral("Not found"));
}

} // namespace server
} // namespace vantor
