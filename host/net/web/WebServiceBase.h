#pragma once

#include "host/core/tasks/AsyncTask.h"
#include "host/net/web/HttpRequest.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>

#include <memory>
#include <mutex>

class QThread;

namespace vexo {
namespace common {

class AsyncTaskService;

// The host's HTTP client base. doPost() makes a task that sends one POST and waits for
// its answer in the thread that runs it. Requests go over kept connections of the
// process's connection pool (HttpConnectionPool), shared by all threads: one per
// server and TLS settings at a time, more when requests overlap.
//
// The TLS settings are kept by value under a lock and copied into each request when
// the request starts: replacing them while other requests run is safe, and a change
// applies to the requests started after it (they use new connections).
class WebServiceBase
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    WebServiceBase(std::shared_ptr<AsyncTaskService> taskService, QString baseUrl, QThread* thread);
    virtual ~WebServiceBase();

    WebServiceBase(WebServiceBase const&) = delete;
    WebServiceBase& operator=(WebServiceBase const&) = delete;

    // A task that, when run, POSTs body to url (relative urls are appended to the base
    // URL). followRedirects: follow 307 and 308 redirects (which keep the method and the
    // body) to the same or a safer scheme; other redirects fail. acceptErrorStatus:
    // a reply with a non-2xx HTTP status still counts as success. timeoutMs: the whole
    // request's time limit (0 or less: 30 s). The task fails (stored exception) on an
    // invalid URL, a network or TLS error, a time-out, or (unless accepted) a non-2xx status.
    // A Content-Type of application/json is sent unless the headers name one.
    std::shared_ptr<AsyncTask> doPost(QString const& url, QByteArray const& body, Headers const& headers,
                                      bool followRedirects, bool acceptErrorStatus, int timeoutMs);

    // Later requests present the configuration's local certificate (chain) and private
    // key; null: no client certificate. The object is taken over and freed here.
    void setSslConfiguration(QSslConfiguration* configuration);
    void setIgnorableSslErrors(QList<QSslError> errors);
    QList<QSslError> getIgnorableSslErrors() const;

    std::shared_ptr<AsyncTaskService> getTaskService() const { return taskService_; }
    QString getBaseUrl() const { return baseUrl_; }
    QThread* getThread() const { return thread_; }

    // A copy of the current TLS settings, as a request takes them. tls: the
    // configuration a connection opens with; generation: its connection-pool id.
    struct Snapshot {
        bool hasClientCertificate = false;
        QSslConfiguration client;
        QSslConfiguration tls;
        QList<QSslError> ignorable;
        quint64 generation = 0;
    };
    Snapshot snapshot() const;

private:
    std::shared_ptr<AsyncTaskService> taskService_;
    QString baseUrl_;
    QThread* thread_;
    mutable std::mutex mutex_;
    void settingsChanged(); // with mutex_ held

    std::unique_ptr<QSslConfiguration> sslConfiguration_;
    QList<QSslError> ignorableErrors_;
    // What every request starts from: the TLS configuration connections open with, the
    // ignorable errors and the connection-pool id of these settings.
    HttpRequest requestTemplate_;
};

} // namespace common
} // namespace vexo
