/*
 * Turns each doPost() into a task that, on its running thread, checks the URL (cached per thread),
 * copies the request template under the lock, sends it through the process-wide connection pool,
 * follows permitted 307/308 redirects and records the outcome, throwing RequestFailure on failure.
 * The TLS setters rebuild the template under the same lock with a new pool id, so requests started
 * afterwards open new connections while running ones keep their copy.
 */
#include "host/net/web/WebServiceBase.h"

#include "host/core/tasks/AsyncTaskService.h"
#include "host/net/web/HttpConnectionPool.h"
#include "host/net/web/RequestFailure.h"
#include "host/net/web/RequestOutcomes.h"

#include <QAbstractSocket>

#include <QSslCertificate>
#include <QSslKey>
#include <QUrl>

#include <stdexcept>

namespace vexo {
namespace common {

namespace {

// Used whenever the caller passes 0 or a negative time limit.
constexpr int defaultTimeoutMs = 30000;
// Hops 0 to 4 follow a redirect and hop 5 breaks, so at most five are followed; a sixth 307 then
// stays the final reply and fails as "HTTP status 307" unless error statuses are accepted.
constexpr int maxRedirects = 5;

QString describe(QUrl const& url)
{
    // Never put credentials or a query string into an error text.
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// The configuration connections open with: the system's defaults, with the client
// certificate (chain), its key and, when given, the CAs to trust instead of the system's.
QSslConfiguration connectionConfiguration(QSslConfiguration const* client)
{
    // Starting from the defaults keeps the system's protocol and peer-check settings; only the
    // identity and, if given, the CAs are overridden, and a null client (as the constructor
    // passes) yields the defaults unchanged.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (client) {
        tls.setPrivateKey(client->privateKey());
        // A non-empty chain wins; otherwise the single local certificate is set, whatever it
        // holds.
        if (!client->localCertificateChain().isEmpty())
            tls.setLocalCertificateChain(client->localCertificateChain());
        else
            tls.setLocalCertificate(client->localCertificate());
        if (!client->caCertificates().isEmpty())
            tls.setCaCertificates(client->caCertificates());
    }
    return tls;
}

// The thread's last request URL, read.
struct Target {
    // valid is cleared before reparsing, so a URL that throws leaves no stale entry; url and base
    // together are the key, since one relative url under two bases gives two targets.
    bool valid = false;
    QString url;
    QString base;
    QUrl parsed;
    QString where;
};
// One per thread, so tasks running on different threads never share it and need no lock.
thread_local Target threadTarget;

bool followable(QUrl const& from, QUrl const& to)
{
    const QString scheme = to.scheme().toLower();
    return to.isValid() && !to.host().isEmpty() &&
           (scheme == "https" || (scheme == "http" && from.scheme().toLower() == "http"));
}

} // namespace

QString failureCause(HttpReply const& reply, int timeoutMs)
{
    // Errors other than ConnectionFailed describe themselves; ConnectionFailed is classified by
    // the socket error below, then by the handshake flag, then generically.
    switch (reply.error) {
    case HttpReply::Error::None:
        return QStringLiteral("HTTP status %1").arg(reply.status);
    case HttpReply::Error::TimedOut:
        return QStringLiteral("timed out after %1 ms").arg(timeoutMs);
    case HttpReply::Error::TlsRefused:
        return QStringLiteral("TLS handshake failed: the server's certificate was refused: %1").arg(reply.errorText);
    case HttpReply::Error::MalformedReply:
        return QStringLiteral("unreadable answer: %1").arg(reply.errorText);
    case HttpReply::Error::InvalidRequest:
        return reply.errorText;
    case HttpReply::Error::ConnectionFailed:
        break;
    }
    switch (reply.socketError) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("name not resolved");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("network unreachable: %1").arg(reply.errorText);
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QStringLiteral("TLS handshake failed: %1").arg(reply.errorText);
    default:
        break;
    }
    if (reply.duringHandshake)
        return QStringLiteral("TLS handshake failed: %1").arg(reply.errorText);
    // A server that demands a client certificate may refuse it only after the client's
    // side of the handshake has ended: it then closes the new connection unanswered.
    if (reply.socketError == QAbstractSocket::RemoteHostClosedError && reply.firstOnTlsConnection)
        return QStringLiteral("TLS handshake failed: the server closed the new connection without an answer "
                              "(is the client certificate accepted?)");
    return QStringLiteral("connection failed: %1").arg(reply.errorText);
}

WebServiceBase::WebServiceBase(std::shared_ptr<AsyncTaskService> taskService, QString baseUrl, QThread* thread)
    : taskService_(std::move(taskService)),
      baseUrl_(std::move(baseUrl)),
      thread_(thread)
{
    requestTemplate_.tls = connectionConfiguration(nullptr);
    requestTemplate_.settingsId = HttpConnectionPool::newSettingsId();
}

WebServiceBase::~WebServiceBase()
{
    HttpConnectionPool::shared().releaseConnections(requestTemplate_.settingsId);
}

void WebServiceBase::settingsChanged()
{
    // Connections made with the earlier settings are never used again.
    HttpConnectionPool::shared().releaseConnections(requestTemplate_.settingsId);
    // Requests copy the template under the same lock, so every one started after this returns
    // carries the new id and the rebuilt configuration.
    requestTemplate_.settingsId = HttpConnectionPool::newSettingsId();
    requestTemplate_.tls = connectionConfiguration(sslConfiguration_.get());
    requestTemplate_.ignorableSslErrors = ignorableErrors_;
}

void WebServiceBase::setSslConfiguration(QSslConfiguration* configuration)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The previous configuration, if any, is freed here; null leaves requests without a client
    // certificate.
    sslConfiguration_.reset(configuration);
    settingsChanged();
}

void WebServiceBase::setIgnorableSslErrors(QList<QSslError> errors)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ignorableErrors_ = std::move(errors);
    settingsChanged();
}

QList<QSslError> WebServiceBase::getIgnorableSslErrors() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ignorableErrors_;
}

WebServiceBase::Snapshot WebServiceBase::snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Filled under one lock so tls, ignorable and generation always belong to the same settings.
    Snapshot s;
    s.hasClientCertificate = sslConfiguration_ != nullptr;
    if (sslConfiguration_)
        s.client = *sslConfiguration_;
    s.tls = requestTemplate_.tls;
    s.ignorable = ignorableErrors_;
    s.generation = requestTemplate_.settingsId;
    return s;
}

std::shared_ptr<AsyncTask> WebServiceBase::doPost(QString const& url, QByteArray const& body, Headers const& headers,
                                                  bool followRedirects, bool acceptErrorStatus, int timeoutMs)
{
    const QString base = baseUrl_;
    // The task uses this object's lock and template when it runs, so the object must outlive the
    // task's run.
    return taskService_->createTask([this, url, base, body, headers, followRedirects, acceptErrorStatus,
                                     timeoutMs](std::shared_ptr<AsyncTask>) {
        // A run of posts to one URL (as a pass makes them) reads it once.
        Target& target = threadTarget;
        if (!target.valid || target.url != url || target.base != base) {
            target.valid = false;
            QUrl parsed(url);
            if (!base.isEmpty() && parsed.isRelative())
                parsed = QUrl(base + url);
            const QString scheme = parsed.scheme().toLower();
            if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != "http" && scheme != "https"))
                throw RequestFailure(QStringLiteral("Invalid request URL."), QStringLiteral("invalid URL"));
            target.url = url;
            target.base = base;
            target.parsed = parsed;
            target.where = describe(parsed);
            target.valid = true;
        }

        // A copy taken under the lock: a settings change during this request cannot alter it.
        HttpRequest request = [this] {
            std::lock_guard<std::mutex> lock(mutex_);
            return requestTemplate_;
        }();
        // Copied: a nested post of the main thread's event loop may read another URL.
        request.url = target.parsed;
        const QString firstWhere = target.where;
        request.body = body;
        request.timeoutMs = timeoutMs > 0 ? timeoutMs : defaultTimeoutMs;
        request.readBody = false; // success is the status alone
        request.headers = headers;
        bool contentTypeGiven = false;
        // Compared case-insensitively, so "content-type: text/plain" suppresses the default;
        // otherwise the JSON type goes first.
        for (auto const& header : headers)
            contentTypeGiven = contentTypeGiven || header.first.compare("content-type", Qt::CaseInsensitive) == 0;
        if (!contentTypeGiven)
            request.headers.prepend(qMakePair(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")));

        HttpReply reply = HttpConnectionPool::shared().exchange(request);
        bool redirected = false;
        // Only successful exchanges with 307 or 308 are followed; a 301 or 302 ends the loop and
        // fails as a non-2xx status unless acceptErrorStatus.
        for (int hop = 0; followRedirects && reply.ok() && (reply.status == 307 || reply.status == 308); ++hop) {
            // Resolved against the current URL, so a relative Location such as "/v2/x" keeps the
            // scheme and host.
            const QUrl next = request.url.resolved(QUrl::fromEncoded(reply.header("Location")));
            if (hop >= maxRedirects || !followable(request.url, next))
                break;
            request.url = next;
            redirected = true;
            reply = HttpConnectionPool::shared().exchange(request);
        }

        // The reported place is the URL last asked, so failures after redirects name the final
        // target.
        const QString where = redirected ? describe(request.url) : firstWhere;
        // A success returns here: the error text is made for failures only.
        if (reply.ok() && ((reply.status >= 200 && reply.status <= 299) || acceptErrorStatus)) {
            RequestOutcomes::shared().recordSuccess(where);
            return;
        }
        const QString cause = failureCause(reply, request.timeoutMs);
        RequestOutcomes::shared().recordFailure(where, cause);
        throw RequestFailure(QStringLiteral("POST %1 failed: %2").arg(where, cause), cause);
    });
}

} // namespace common
} // namespace vexo
