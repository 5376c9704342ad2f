#pragma once

#include <QByteArray>
#include <QString>

#include <openssl/ssl.h>

// The baseline of the forwarding benchmarks: the least a client can do to post over a
// kept TLS connection with a client certificate. Blocking OpenSSL on one socket with
// TCP_NODELAY, one request at a time, header and body in one write, answers read by
// Content-Length.
class LeanHttpsClient
{
public:
    // PEM files: the client's certificate and key, and the CA the server's certificate is checked against.
    LeanHttpsClient(quint16 port, QString const& certificate, QString const& key, QString const& serverCa);
    ~LeanHttpsClient();
    LeanHttpsClient(LeanHttpsClient const&) = delete;
    LeanHttpsClient& operator=(LeanHttpsClient const&) = delete;

    // POSTs body to path; true on a 2xx answer. Opens the connection when needed.
    bool post(QByteArray const& path, QByteArray const& body);

private:
    bool open();
    void close();

    quint16 port_;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    int socket_ = -1;
    QByteArray in_;
};
