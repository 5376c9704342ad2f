#pragma once

#include "host/net/web/HttpReply.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <experimental/optional>
#include <mutex>

namespace vantor {
namespace common {

// A client's connection to the host server: the server's address and the CA its
// certificate is checked against, the administrator's session (log-in, log-out, the
// session token and the company acted for), and blocking POSTs over kept-alive
// connections for the remote services of this client.
//
// Connections are those of the host's connection pool (vexo::common::HttpConnectionPool):
// a POST takes an idle connection to the server (or opens one), sends in the calling
// thread and hands the connection back, so calls from several threads run side by side
// and each reuses an established TLS session.
class ServerControlService
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // The server's answer (status, headers, body; header() finds one by name). The calls
    // below return only answers that arrived: a failed exchange is thrown.
    using Reply = vexo::common::HttpReply;

    // serverUrl: "https://host:port" (plain "http" only when asked for). caCertificateFile:
    // PEM file of the CA(s) the server's certificate must chain to; empty: the system's.
    explicit ServerControlService(QUrl serverUrl = QUrl(), QString caCertificateFile = QString());
    ~ServerControlService();

    ServerControlService(ServerControlService const&) = delete;
    ServerControlService& operator=(ServerControlService const&) = delete;

    void setServerUrl(QUrl const& serverUrl);
    QUrl getServerUrl() const;
    void setCaCertificateFile(QString const& path);
    QString getCaCertificateFile() const;
    // The longest a POST may wait for its answer (default 300 s).
    void setRequestTimeout(std::chrono::milliseconds timeout);

    // Opens an administrator's session on the server, acting for the company (none:
    // every company); the calls then act for it (getCompanyId). The password is sent once
    // and kept nowhere. Throws:
    // - HttpStatusException "AuthenticationException" when the server refuses the user
    //   name and password (401; also when the administrator may not act for the company);
    // - HttpStatusException "HttpStatusException" for any other status, with the status
    //   and Retry-After: 429 when the server refuses log-ins from this address for a
    //   while (too many failed), 503 when it is too busy to check the password;
    // - RemoteException "TransportException" when no answer arrives, and
    //   "SerializationException" for a 200 answer without a session token.
    void login(QString const& userName, QString const& password,
               std::experimental::optional<int> companyId = std::experimental::nullopt);
    // Ends the session on the server (best effort) and forgets it locally.
    void logout();
    bool isLoggedIn() const;

    QString getAuthToken() const;
    // A session token obtained elsewhere (a service account's long-lived token).
    void setAuthToken(QString const& token);
    QString getUserName() const;
    QDateTime getExpiry() const;
    // The company the calls act for; none: the session's own.
    std::experimental::optional<int> getCompanyId() const;
    void setCompanyId(std::experimental::optional<int> companyId);
    // Where the server pushes signals to this client (from the log-in answer).
    QUrl getSignalUrl() const;
    void setSignalUrl(QUrl const& url);

    // POSTs body to url (which must name this server: another origin is refused, so that
    // the session token never goes elsewhere) and returns the status and body. Throws
    // RemoteException ("TransportException") when no answer arrives.
    Reply post(QUrl const& url, QByteArray const& body, Headers const& headers) const;

private:
    // Connections opened with the earlier address, CA or time limit are not used again.
    void resetPool(); // with mutex_ held
    Reply send(QUrl const& url, QByteArray const& body, Headers const& headers) const;
    Reply postPath(QString const& path, QByteArray const& body, Headers const& headers) const;

    mutable std::mutex mutex_;
    QUrl serverUrl_;
    QString caCertificateFile_;
    std::chrono::milliseconds requestTimeout_{300000};
    QString authToken_;
    QString userName_;
    QDateTime expiry_;
    std::experimental::optional<int> companyId_;
    QUrl signalUrl_;
    // What a connection to the server opens with (the system's CAs, or those of the
    // file) and the connection-pool id of these settings.
    QSslConfiguration tls_;
    quint64 settingsId_ = 0;
};

} // namespace common
} // namespace vantor
