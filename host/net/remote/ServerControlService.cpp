#include <httplib.h>

#include "host/net/remote/ServerControlService.h"

#include "host/core/api/RemoteException.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

namespace vantor {
namespace common {

namespace {

// A transport failure in words (the library's own names are identifiers).
QString describeTransportError(httplib::Error error)
{
    switch (error) {
    case httplib::Error::Connection: return QStringLiteral("no connection (refused, unreachable or name not resolved)");
    case httplib::Error::BindIPAddress: return QStringLiteral("the local address cannot be bound");
    case httplib::Error::Read: return QStringLiteral("the answer could not be read (connection closed or time-out)");
    case httplib::Error::Write: return QStringLiteral("the request could not be written");
    case httplib::Error::ExceedRedirectCount: return QStringLiteral("too many redirects");
    case httplib::Error::Canceled: return QStringLiteral("cancelled");
    case httplib::Error::SSLConnection: return QStringLiteral("the TLS handshake failed");
    case httplib::Error::SSLLoadingCerts: return QStringLiteral("the CA certificates (--ca) cannot be loaded");
    case httplib::Error::SSLServerVerification:
        return QStringLiteral("the server's certificate is not trusted (check --ca and the server address)");
    case httplib::Error::ConnectionTimeout: return QStringLiteral("the connection timed out");
    default: break;
    }
    return QStringLiteral("transport error %1").arg(QString::fromStdString(httplib::to_string(error)));
}

// Idle connections older than this are closed and opened anew rather than reused: the
// server drops idle kept-alive connections after a few seconds, and a POST must never be
// written onto a connection the server is closing.
constexpr std::chrono::seconds kIdleLimit(3);
constexpr std::size_t kMaxIdle = 16;

QString originOf(QUrl const& url)
{
    return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') +
           QString::number(url.port(url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ? 80 : 443));
}

QString shortText(QByteArray const& body)
{
    QString text = QString::fromUtf8(body).simplified();
    if (text.size() > 200)
        text = text.left(200) + QStringLiteral("...");
    return text;
}

} // namespace

ServerControlService::ServerControlService(QUrl serverUrl, QString caCertificateFile)
    : serverUrl_(std::move(serverUrl))
    , caCertificateFile_(std::move(caCertificateFile))
{
}

ServerControlService::~ServerControlService() = default;

void ServerControlService::setServerUrl(QUrl const& serverUrl)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        serverUrl_ = serverUrl;
    }
    resetPool();
}

QUrl ServerControlService::getServerUrl() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return serverUrl_;
}

void ServerControlService::setCaCertificateFile(QString const& path)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        caCertificateFile_ = path;
    }
    resetPool();
}

QString ServerControlService::getCaCertificateFile() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return caCertificateFile_;
}

void ServerControlService::setRequestTimeout(std::chrono::milliseconds timeout)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requestTimeout_ = timeout;
    }
    resetPool();
}

void ServerControlService::resetPool()
{
    std::vector<Pooled> drop;
    {
        std::lock_guard<std::mutex> lock(poolMutex_);
        ++generation_;
        drop.swap(idle_);
    }
}

std::unique_ptr<httplib::ClientImpl> ServerControlService::openConnection() const
{
    QUrl url;
    QString caFile;
    std::chrono::milliseconds timeout;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        url = serverUrl_;
        caFile = caCertificateFile_;
        timeout = requestTimeout_;
    }
    const bool plain = url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
    if (!url.isValid() || url.host().isEmpty() ||
        (!plain && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0))
        throw RemoteException(QStringLiteral("No valid server address: ") + url.toString(), QStringLiteral("TransportException"),
                              QStringLiteral("The server address must be an https (or http) URL with a host."));
    const std::string host = url.host().toStdString();
    const int port = url.port(plain ? 80 : 443);
    std::unique_ptr<httplib::ClientImpl> client;
    if (plain) {
        client.reset(new httplib::ClientImpl(host, port));
    } else {
        auto tls = new httplib::SSLClient(host, port);
        client.reset(tls);
        if (!caFile.isEmpty())
            tls->set_ca_cert_path(caFile.toStdString());
        tls->enable_server_certificate_verification(true);
    }
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    client->set_connection_timeout(std::chrono::seconds(10));
    client->set_write_timeout(std::chrono::seconds(30));
    client->set_read_timeout(timeout);
    return client;
}

ServerControlService::Pooled ServerControlService::acquire() const
{
    const auto now = std::chrono::steady_clock::now();
    quint64 generation;
    {
        std::lock_guard<std::mutex> lock(poolMutex_);
        generation = generation_;
        while (!idle_.empty()) {
            Pooled pooled = std::move(idle_.back());
            idle_.pop_back();
            if (pooled.generation != generation)
                continue;
            // The client object keeps its TLS context; only its connection is renewed.
            if (now - pooled.lastUse >= kIdleLimit)
                pooled.client->stop();
            return pooled;
        }
    }
    return Pooled{openConnection(), now, generation};
}

void ServerControlService::release(Pooled pooled) const
{
    pooled.lastUse = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(poolMutex_);
    if (pooled.generation == generation_ && idle_.size() < kMaxIdle)
        idle_.push_back(std::move(pooled));
}

ServerControlService::Reply ServerControlService::post(QUrl const& url, QByteArray const& body,
                                                       Headers const& headers) const
{
    const QUrl server = getServerUrl();
    if (originOf(url) != originOf(server))
        throw RemoteException(QStringLiteral("Refused to send a request to another server: ") + url.toString(QUrl::RemoveUserInfo),
                              QStringLiteral("TransportException"),
                              QStringLiteral("Requests carry the session token and go only to the configured server."));
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    if (url.hasQuery())
        path += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return postPath(path, body, headers);
}

ServerControlService::Reply ServerControlService::postPath(QString const& path, QByteArray const& body,
                                                           Headers const& headers) const
{
    httplib::Headers sent;
    std::string contentType = "application/json";
    for (auto const& header : headers) {
        if (header.first.compare("content-type", Qt::CaseInsensitive) == 0)
            contentType = header.second.toStdString();
        else
            sent.emplace(header.first.toStdString(), header.second.toStdString());
    }
    Pooled pooled = acquire();
    auto result = pooled.client->Post(path.toStdString(), sent, body.constData(), static_cast<size_t>(body.size()),
                                      contentType);
    if (!result) {
        const QString reason = describeTransportError(result.error());
        throw RemoteException(QStringLiteral("The server did not answer: ") + reason, QStringLiteral("TransportException"),
                              QStringLiteral("POST ") + path + QStringLiteral(" failed: ") + reason);
    }
    Reply reply;
    reply.status = result->status;
    reply.body = QByteArray(result->body.data(), static_cast<int>(result->body.size()));
    // After a 204 a faulty server may have sent a body no client reads: that connection is
    // closed (the client reconnects on its next use). A connection the server closes is
    // renewed by the client itself.
    if (reply.status == 204)
        pooled.client->stop();
    release(std::move(pooled));
    return reply;
}

void ServerControlService::login(QString const& userName, QString const& password)
{
    QJsonObject request;
    request.insert(QStringLiteral("userName"), userName);
    request.insert(QStringLiteral("password"), password);
    const Reply reply = postPath(QStringLiteral("/session/login"), QJsonDocument(request).toJson(QJsonDocument::Compact), {});
    if (reply.status != 200)
        throw RemoteException(QStringLiteral("Log-in refused: ") + shortText(reply.body), QStringLiteral("AuthenticationException"),
                              QStringLiteral("The server answered the log-in with status ") + QString::number(reply.status));
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    const QJsonObject answer = document.object();
    const QString token = answer.value(QStringLiteral("token")).toString();
    if (!document.isObject() || token.isEmpty())
        throw RemoteException(QStringLiteral("Log-in answer without a session"), QStringLiteral("AuthenticationException"),
                              QStringLiteral("The server's log-in answer carries no token."));
    std::lock_guard<std::mutex> lock(mutex_);
    authToken_ = token;
    userName_ = userName;
    expiry_ = QDateTime::fromString(answer.value(QStringLiteral("expiry")).toString(), Qt::ISODateWithMs);
    const QString signal = answer.value(QStringLiteral("signalUrl")).toString();
    if (!signal.isEmpty())
        signalUrl_ = QUrl(signal);
}

void ServerControlService::logout()
{
    QString token;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        token = authToken_;
        authToken_.clear();
        userName_.clear();
        expiry_ = QDateTime();
        companyId_ = std::experimental::nullopt;
    }
    if (token.isEmpty())
        return;
    try {
        const Reply reply = postPath(QStringLiteral("/session/logout"), QByteArray("{}"), {{"auth-token", token.toUtf8()}});
        if (reply.status != 200)
            qWarning() << "Log-out answered with status" << reply.status;
    } catch (std::exception const& e) {
        qWarning() << "Log-out could not reach the server:" << e.what();
    }
}

bool ServerControlService::isLoggedIn() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !authToken_.isEmpty();
}

QString ServerControlService::getAuthToken() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return authToken_;
}

void ServerControlService::setAuthToken(QString const& token)
{
    std::lock_guard<std::mutex> lock(mutex_);
    authToken_ = token;
}

QString ServerControlService::getUserName() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return userName_;
}

QDateTime ServerControlService::getExpiry() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return expiry_;
}

std::experimental::optional<int> ServerControlService::getCompanyId() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return companyId_;
}

void ServerControlService::setCompanyId(std::experimental::optional<int> companyId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    companyId_ = companyId;
}

QUrl ServerControlService::getSignalUrl() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return signalUrl_;
}

void ServerControlService::setSignalUrl(QUrl const& url)
{
    std::lock_guard<std::mutex> lock(mutex_);
    signalUrl_ = url;
}

} // namespace common
} // namespace vantor
