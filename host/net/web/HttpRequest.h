#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QSslError>
#include <QUrl>

namespace vexo {
namespace common {

// One HTTP request as the connection pool sends it.
struct HttpRequest {
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    QByteArray method = "POST";
    QUrl url; // http or https, absolute
    Headers headers; // sent as given; Host, Content-Length and Transfer-Encoding are the pool's own
    QByteArray body;
    int timeoutMs = 30000; // the whole exchange, opening the connection included
    // Opening a new connection (with its TLS handshake) gives up after this long, within
    // timeoutMs (0: only timeoutMs applies).
    int connectTimeoutMs = 0;
    // false: the answer's body is skipped as it arrives (HttpReply::body stays empty);
    // its framing is still checked.
    bool readBody = true;
    // A kept connection idle longer than this is closed and a new one opened, for
    // servers that drop idle connections after a few seconds (0: no limit).
    int maxIdleMs = 0;

    // https: the configuration a new connection is opened with (certificates, key, CA),
    // and the handshake errors that do not refuse the server.
    QSslConfiguration tls;
    QList<QSslError> ignorableSslErrors;
    // Requests to the same scheme, host and port with the same id share kept connections.
    // Every distinct TLS set-up needs an id of its own: HttpConnectionPool::newSettingsId().
    quint64 settingsId = 0;
};

} // namespace common
} // namespace vexo
