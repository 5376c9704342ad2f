/*
 * Keeps the host server's address, CA file, request time limit and administrator session under one
 * mutex, and sends blocking POSTs through the shared connection pool. Each setting change calls
 * resetPool, which takes a new pool settings id and rebuilds the TLS configuration, so later
 * requests use only connections opened with the current settings. send copies the TLS
 * configuration, id and time limit under the lock, checks the URL, adds a JSON content type unless
 * the caller set one, and turns a failed exchange into a RemoteException. post also refuses other
 * origins. login fills the session from the server's answer, and logout clears it before telling
 * the server.
 */
#include "host/net/remote/ServerControlService.h"

#include "host/core/api/HttpStatusException.h"
#include "host/core/api/RemoteException.h"
#include "host/net/web/HttpConnectionPool.h"
#include "host/net/web/RequestFailure.h"
#include "host/core/serialization/JsonDocumentReader.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslSocket>

#include <algorithm>
#include <climits>

using vexo::serialization::JsonDocumentReader;

namespace vantor {
namespace common {

namespace {

// Idle connections older than this are closed and opened anew rather than reused: the
// server drops idle kept-alive connections after a few seconds, and a POST must never be
// written onto a connection the server is closing.
constexpr int kIdleLimitMs = 3000;
// A server that does not take the connection (with its TLS handshake) within this long
// is given up without waiting for the whole request's time limit.
constexpr int kConnectLimitMs = 10000;

QString originOf(QUrl const& url)
{
    return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') +
           QString::number(url.port(url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ? 80 : 443));
}

// Collapses whitespace and cuts the text to 200 characters plus "...", so a long error page stays
// readable in a message: a 500-character body becomes 203 characters.
QString shortText(QByteArray const& body)
{
    QString text = QString::fromUtf8(body).simplified();
    if (text.size() > 200)
        text = text.left(200) + QStringLiteral("...");
    return text;
}

// "in N seconds", or "later" without a Retry-After.
QString againIn(std::experimental::optional<int> seconds)
{
    if (!seconds)
        return QStringLiteral("try again later");
    // 1 gives "try again in 1 second", and 30 gives "try again in 30 seconds".
    return *seconds == 1 ? QStringLiteral("try again in 1 second")
                         : QStringLiteral("try again in %1 seconds").arg(*seconds);
}

// A log-in answered with another status than 200. Only a 401 is a refusal of the user
// name and password: a 429 (too many failed log-ins from this address) and a 503 (too
// many log-ins waiting) say nothing of the password, nor does any other status.
HttpStatusException loginFailure(ServerControlService::Reply const& reply)
{
    const QString text = shortText(reply.body);
    // When the header yields no value, the messages below say "try again later".
    const auto retryAfter = HttpStatusException::parseRetryAfter(reply.header("Retry-After"));
    const QString description =
        QStringLiteral("The server answered the log-in with status ") + QString::number(reply.status);
    QString message;
    switch (reply.status) {
    // Only this status gets the "AuthenticationException" class, and the server's text goes into
    // its message.
    case 401:
        return HttpStatusException(QStringLiteral("Log-in refused: ") + text, QStringLiteral("AuthenticationException"),
                                   description, reply.status, text, retryAfter);
    case 429:
        message = QStringLiteral("Too many log-in attempts from this address: ") + againIn(retryAfter) +
                  QStringLiteral(" (status 429)");
        break;
    case 503:
        message = QStringLiteral("The server is busy: ") + againIn(retryAfter) + QStringLiteral(" (status 503)");
        break;
    default:
        message = QStringLiteral("The server answered the log-in with status %1: %2")
                      .arg(QString::number(reply.status), text);
        break;
    }
    // Every status but 401 keeps the "HttpStatusException" class with the same status, body and
    // Retry-After, so callers branch on the status rather than the class.
    return HttpStatusException(message, QStringLiteral("HttpStatusException"), description, reply.status, text,
                               retryAfter);
}

} // namespace

ServerControlService::ServerControlService(QUrl serverUrl, QString caCertificateFile)
    : serverUrl_(std::move(serverUrl))
    , caCertificateFile_(std::move(caCertificateFile))
{
    // resetPool expects mutex_ held, so the constructor takes it too.
    std::lock_guard<std::mutex> lock(mutex_);
    resetPool();
}

ServerControlService::~ServerControlService()
{
    // Hands back the pool's connections of the current settings id.
    vexo::common::HttpConnectionPool::shared().releaseConnections(settingsId_);
}

void ServerControlService::setServerUrl(QUrl const& serverUrl)
{
    std::lock_guard<std::mutex> lock(mutex_);
    serverUrl_ = serverUrl;
    // Drops the connections to the previous address.
    resetPool();
}

QUrl ServerControlService::getServerUrl() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return serverUrl_;
}

void ServerControlService::setCaCertificateFile(QString const& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    caCertificateFile_ = path;
    resetPool();
}

QString ServerControlService::getCaCertificateFile() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return caCertificateFile_;
}

void ServerControlService::setRequestTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard<std::mutex> lock(mutex_);
    requestTimeout_ = timeout;
    resetPool();
}

void ServerControlService::resetPool()
{
    // Zero is the initial value, before any id was taken, so the first call from the constructor
    // releases nothing.
    if (settingsId_ != 0)
        vexo::common::HttpConnectionPool::shared().releaseConnections(settingsId_);
    settingsId_ = vexo::common::HttpConnectionPool::newSettingsId();
    // Starting from the default configuration each time means an empty path returns to the
    // system's CAs.
    tls_ = QSslConfiguration::defaultConfiguration();
    tls_.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // A file that cannot be read trusts nothing: the server is refused, never let through.
    if (!caCertificateFile_.isEmpty())
        tls_.setCaCertificates(QSslCertificate::fromPath(caCertificateFile_));
}

ServerControlService::Reply ServerControlService::post(QUrl const& url, QByteArray const& body,
                                                       Headers const& headers) const
{
    // getServerUrl takes mutex_ only for the copy. send locks it again, and the mutex is not
    // recursive, so post must not hold it while calling send.
    const QUrl server = getServerUrl();
    if (originOf(url) != originOf(server))
        throw RemoteException(QStringLiteral("Refused to send a request to another server: ") + url.toString(QUrl::RemoveUserInfo),
                              QStringLiteral("TransportException"),
                              QStringLiteral("Requests carry the session token and go only to the configured server."));
    return send(url, body, headers);
}

ServerControlService::Reply ServerControlService::postPath(QString const& path, QByteArray const& body,
                                                           Headers const& headers) const
{
    QUrl url = getServerUrl();
    url.setPath(path);
    return send(url, body, headers);
}

ServerControlService::Reply ServerControlService::send(QUrl const& url, QByteArray const& body,
                                                       Headers const& headers) const
{
    vexo::common::HttpRequest request;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        request.tls = tls_;
        request.settingsId = settingsId_;
        // timeoutMs is an int, so a longer limit is clamped to INT_MAX. The default of 300000
        // passes through unchanged.
        request.timeoutMs = int(std::min<std::chrono::milliseconds::rep>(requestTimeout_.count(), INT_MAX));
    }
    const QString scheme = url.scheme().toLower();
    // The default empty QUrl fails here, so every request before an address is set throws.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw RemoteException(QStringLiteral("No valid server address: ") + url.toString(QUrl::RemoveUserInfo),
                              QStringLiteral("TransportException"),
                              QStringLiteral("The server address must be an https (or http) URL with a host."));
    // Credentials embedded in the URL and any fragment are not sent.
    request.url = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    request.body = body;
    request.maxIdleMs = kIdleLimitMs;
    request.connectTimeoutMs = kConnectLimitMs;
    // A caller's own content type wins, matched case-insensitively. Otherwise JSON is declared
    // before the caller's headers.
    bool contentType = false;
    for (auto const& header : headers)
        contentType = contentType || header.first.compare("content-type", Qt::CaseInsensitive) == 0;
    if (!contentType)
        request.headers.append(qMakePair(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")));
    request.headers += headers;

    // After a 204 a faulty server may have sent a body no client reads: such a
    // connection is not used again (the pool takes only connections with nothing unread).
    Reply reply = vexo::common::HttpConnectionPool::shared().exchange(request);
    // Only a missing answer is thrown here. Any HTTP status, error codes included, is returned to
    // the caller to judge.
    if (!reply.ok()) {
        QString reason = vexo::common::failureCause(reply, request.timeoutMs);
        // A refused TLS handshake most often means a wrong CA file or address, hence the hint.
        if (reply.error == vexo::common::HttpReply::Error::TlsRefused)
            reason += QStringLiteral(" (check --ca and the server address)");
        throw RemoteException(QStringLiteral("The server did not answer: ") + reason, QStringLiteral("TransportException"),
                              QStringLiteral("POST ") + url.path() + QStringLiteral(" failed: ") + reason);
    }
    return reply;
}

void ServerControlService::login(QString const& userName, QString const& password,
                                 std::experimental::optional<int> companyId)
{
    QJsonObject request;
    request.insert(QStringLiteral("userName"), userName);
    request.insert(QStringLiteral("password"), password);
    // With no company the field is omitted.
    if (companyId)
        request.insert(QStringLiteral("companyId"), *companyId);
    // No auth-token header is sent: the log-in is what creates the session.
    const Reply reply = postPath(QStringLiteral("/session/login"), QJsonDocument(request).toJson(QJsonDocument::Compact), {});
    // Any status but 200, including other 2xx codes, is a failure.
    if (reply.status != 200)
        throw loginFailure(reply);
    const QJsonDocument document = JsonDocumentReader::read(reply.body);
    const QJsonObject answer = document.object();
    const QString token = answer.value(QStringLiteral("token")).toString();
    // document.object() is empty for a non-object, which already leaves the token empty. isObject
    // is checked as well.
    if (!document.isObject() || token.isEmpty())
        throw RemoteException(QStringLiteral("Log-in answer without a session"), QStringLiteral("SerializationException"),
                              QStringLiteral("The server's log-in answer carries no token."));
    // The session changes only after a valid answer, so a failed log-in keeps any earlier session.
    std::lock_guard<std::mutex> lock(mutex_);
    authToken_ = token;
    userName_ = userName;
    companyId_ = companyId;
    // A missing or unreadable expiry leaves an invalid QDateTime.
    expiry_ = QDateTime::fromString(answer.value(QStringLiteral("expiry")).toString(), Qt::ISODateWithMs);
    const QString signal = answer.value(QStringLiteral("signalUrl")).toString();
    // Without a signalUrl in the answer, the previous signal address stays.
    if (!signal.isEmpty())
        signalUrl_ = QUrl(signal);
}

void ServerControlService::logout()
{
    QString token;
    {
        // The local session is cleared before the server is told, so the client counts as logged
        // out even when the server cannot be reached. The lock is released before postPath, which
        // locks again.
        std::lock_guard<std::mutex> lock(mutex_);
        token = authToken_;
        authToken_.clear();
        userName_.clear();
        expiry_ = QDateTime();
        companyId_ = std::experimental::nullopt;
    }
    // With no token there is no server session to end.
    if (token.isEmpty())
        return;
    // Both failures are only logged, so logout never throws.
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
    // Only the token is checked: an expired session still counts as logged in.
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
    // Only the token changes. The user name, expiry and company stay as they were.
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
