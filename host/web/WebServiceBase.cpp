/*
 * Runs HTTP POST requests as tasks of the task service, each on a network manager kept per thread.
 * The TLS settings sit behind mutex_ with a generation counter: each setter bumps the generation,
 * each request takes a snapshot, and managerFor() drops the thread's cached connections when the
 * snapshot's generation or the owning service differs. A task body blocks in a local event loop
 * until the reply finishes or its timer aborts it. It then returns on success or throws a
 * runtime_error that describes the failure.
 */
#include "host/web/WebServiceBase.h"

#include "host/tasks/AsyncTaskService.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadStorage>
#include <QSslCertificate>
#include <QSslKey>
#include <QTimer>
#include <QUrl>

#include <stdexcept>

namespace vexo {
namespace common {

namespace {

// One network manager per thread keeps connections alive between requests of that
// thread. Its connection cache is cleared whenever the TLS settings changed, so a
// connection made with an earlier client certificate is never reused.
struct ThreadNetwork {
    QNetworkAccessManager manager;
    quint64 generation = 0;
    // Compared by address only, to notice that this thread now serves another service.
    WebServiceBase const* owner = nullptr;
};

// QThreadStorage deletes each thread's ThreadNetwork when that thread ends.
QThreadStorage<ThreadNetwork*> threadNetwork;

QNetworkAccessManager& managerFor(WebServiceBase const* owner, quint64 generation)
{
    if (!threadNetwork.hasLocalData())
        threadNetwork.setLocalData(new ThreadNetwork());
    ThreadNetwork* network = threadNetwork.localData();
    // Example: a thread that last posted for this service at generation 3 clears its cache when
    // the snapshot says 4, or when another service at generation 3 posts from it.
    if (network->generation != generation || network->owner != owner) {
        network->manager.clearConnectionCache();
        network->generation = generation;
        network->owner = owner;
    }
    return network->manager;
}

QString describe(QUrl const& url)
{
    // Never put credentials or a query string into an error text.
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

} // namespace

WebServiceBase::WebServiceBase(std::shared_ptr<AsyncTaskService> taskService, QString baseUrl, QThread* thread)
    : taskService_(std::move(taskService)), baseUrl_(std::move(baseUrl)), thread_(thread)
{
}

WebServiceBase::~WebServiceBase() = default;

void WebServiceBase::setSslConfiguration(QSslConfiguration* configuration)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A null configuration means no client certificate; the generation bump makes every thread
    // drop the connections made with the old settings.
    sslConfiguration_.reset(configuration);
    ++generation_;
}

void WebServiceBase::setIgnorableSslErrors(QList<QSslError> errors)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ignorableErrors_ = std::move(errors);
    ++generation_;
}

QList<QSslError> WebServiceBase::getIgnorableSslErrors() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ignorableErrors_;
}

WebServiceBase::Snapshot WebServiceBase::snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied under the lock, so a request sees the certificate, the ignorable errors and the
    // generation of one moment.
    Snapshot s;
    s.hasClientCertificate = sslConfiguration_ != nullptr;
    if (sslConfiguration_)
        s.client = *sslConfiguration_;
    s.ignorable = ignorableErrors_;
    s.generation = generation_;
    return s;
}

std::shared_ptr<AsyncTask> WebServiceBase::doPost(QString const& url, QByteArray const& body, Headers const& headers,
                                                  bool followRedirects, bool acceptErrorStatus, int timeoutMs)
{
    // The task captures this, so the service must outlive every task it creates.
    const QString base = baseUrl_;
    return taskService_->createTask([this, url, base, body, headers, followRedirects, acceptErrorStatus,
                                     timeoutMs](std::shared_ptr<AsyncTask>) {
        QUrl target(url);
        if (!base.isEmpty() && target.isRelative())
            target = QUrl(base + url);
        const QString scheme = target.scheme().toLower();
        // Only absolute http or https URLs with a host are sent.
        if (!target.isValid() || target.host().isEmpty() || (scheme != "http" && scheme != "https"))
            throw std::runtime_error("Invalid request URL.");

        const Snapshot settings = snapshot();

        QNetworkRequest request(target);
        bool contentTypeGiven = false;
        for (auto const& header : headers) {
            if (header.first.compare("content-type", Qt::CaseInsensitive) == 0)
                contentTypeGiven = true;
            request.setRawHeader(header.first, header.second);
        }
        // A Content-Type given in any letter case is kept; otherwise JSON is assumed.
        if (!contentTypeGiven)
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                             : QNetworkRequest::ManualRedirectPolicy);
        if (scheme == "https") {
            // Starts from the default configuration, so a request without a client certificate
            // still uses the default CA certificates; CA certificates given in the settings
            // replace them.
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            if (settings.hasClientCertificate) {
                tls.setPrivateKey(settings.client.privateKey());
                if (!settings.client.localCertificateChain().isEmpty())
                    tls.setLocalCertificateChain(settings.client.localCertificateChain());
                else
                    tls.setLocalCertificate(settings.client.localCertificate());
                if (!settings.client.caCertificates().isEmpty())
                    tls.setCaCertificates(settings.client.caCertificates());
            }
            request.setSslConfiguration(tls);
        }

        QNetworkAccessManager& manager = managerFor(this, settings.generation);
        QNetworkReply* reply = manager.post(request, body);
        QEventLoop loop;
        bool timedOut = false;
        QList<QSslError> refusedErrors;
        // These captures refer to locals of the task body; the reply is deleted before those
        // locals leave scope, which also ends the connections.
        QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&](QList<QSslError> const& errors) {
            // Ignored only when every error of the handshake is of an ignorable kind.
            QList<QSslError> notIgnorable;
            for (auto const& error : errors) {
                bool ignorable = false;
                // Errors are matched by kind only, not by the certificate they concern.
                for (auto const& allowed : settings.ignorable)
                    ignorable = ignorable || allowed.error() == error.error();
                if (!ignorable)
                    notIgnorable << error;
            }
            if (notIgnorable.isEmpty())
                reply->ignoreSslErrors(errors);
            else
                refusedErrors = notIgnorable;
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer timer;
        timer.setSingleShot(true);
        // Aborting makes the reply finish, and the finished connection then quits the loop.
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            reply->abort();
        });
        timer.start(timeoutMs > 0 ? timeoutMs : 30000);
        // A reply that has already finished would not emit finished again, so the loop would wait
        // for the timer.
        if (!reply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        timer.stop();

        const QNetworkReply::NetworkError error = reply->error();
        const QString errorText = reply->errorString();
        // 0 when no HTTP status was received, as on a connection or TLS failure.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        delete reply;

        // A success returns here: the URL of an error text renders slowly (it was a
        // tenth of the client's own time per request), so it is made for failures only.
        const bool succeeded = !timedOut && refusedErrors.isEmpty() && status > 0 &&
                               ((status >= 200 && status <= 299) || acceptErrorStatus);
        if (succeeded)
            return;
        const QString where = describe(target);
        // The checks run in this order, so a time-out or a refused TLS error is reported before
        // any status or network error it led to.
        if (timedOut)
            throw std::runtime_error(QStringLiteral("POST %1 timed out after %2 ms.")
                                         .arg(where)
                                         .arg(timeoutMs > 0 ? timeoutMs : 30000)
                                         .toStdString());
        if (!refusedErrors.isEmpty())
            throw std::runtime_error(QStringLiteral("POST %1 failed: TLS error: %2")
                                         .arg(where, refusedErrors.first().errorString())
                                         .toStdString());
        if (status > 0 && (status < 200 || status > 299) && !acceptErrorStatus)
            throw std::runtime_error(
                QStringLiteral("POST %1 failed: HTTP status %2").arg(where).arg(status).toStdString());
        if (error != QNetworkReply::NoError && status <= 0)
            throw std::runtime_error(
                QStringLiteral("POST %1 failed: %2").arg(where, errorText).toStdString());
        if (status <= 0)
            throw std::runtime_error(QStringLiteral("POST %1 failed: no HTTP reply").arg(where).toStdString());
    });
}

} // namespace common
} // namespace vexo
