#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>

namespace vantor {
namespace testing {

// A small HTTPS server on loopback with the test server certificate, answering POSTs
// with handlers the test sets per path. Records every request it serves.
class LoopbackServer
{
public:
    struct Request {
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };
    struct Answer {
        int status = 200;
        QByteArray body;
    };
    using Handler = std::function<Answer(Request const&)>;

    LoopbackServer();
    ~LoopbackServer();

    // Answers POSTs to path with handler (replacing an earlier one); unknown paths: 404.
    void handle(QByteArray const& path, Handler handler);
    QUrl url() const;
    // The CA that the server's certificate chains to.
    static QString caCertificateFile();

    QList<Request> requests() const;
    // The requests to path, in arrival order.
    QList<Request> requestsTo(QByteArray const& path) const;
    // Waits (without a fixed sleep) until count requests to path arrived; false after 10 s.
    bool waitForRequests(QByteArray const& path, int count) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace testing
} // namespace vantor
