#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace vexo {
namespace common {

// The outcome of one HTTP exchange. error None: the server answered with status (any
// status: judging it is the caller's); otherwise errorText says what went wrong.
struct HttpReply {
    enum class Error {
        None,
        InvalidRequest,   // the request could not be put on the wire
        ConnectionFailed, // no connection, or it ended before any answer
        TlsRefused,       // the server's certificate was refused
        TimedOut,
        MalformedReply,   // the answer broke off or was not HTTP
    };

    Error error = Error::None;
    QString errorText;
    // The socket's error (QAbstractSocket::SocketError) behind a failed connection; -1: none.
    int socketError = -1;
    // The connection failed before the TLS handshake ended.
    bool duringHandshake = false;
    // The failed exchange was the first on a TLS connection it opened itself.
    bool firstOnTlsConnection = false;
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    bool ok() const { return error == Error::None; }
    // The first header of that name (case-insensitive); empty when there is none.
    QByteArray header(QByteArray const& name) const
    {
        for (auto const& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return QByteArray();
    }
};

} // namespace common
} // namespace vexo
