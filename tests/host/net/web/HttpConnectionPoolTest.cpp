/*
 * Exercises the shared HTTP connection pool against several kinds of local server. One is a Qt
 * server on the main thread that replies with scripted bytes. Another is a raw-socket server on
 * its own thread that answers before reading the body; the others are the host's TLS server, a
 * silent listener and TLS servers for certificate checks. Each test builds HttpRequest values,
 * calls HttpConnectionPool::shared().exchange and checks the reply's error, status and body, and
 * often the servers' counts of connections and received requests. Several tests call exchange both
 * from the main thread, where it waits in an event loop, and from another thread, where it waits
 * on the socket.
 */
#include "host/net/web/HttpConnectionPool.h"
#include "host/net/server/HostServer.h"
#include "host/testing/hfesim/HfeSimulator.h"
#include "tests/host/support/SimulatorOptions.h"
#include "tests/host/support/TestCertificates.h"

#include <httplib.h>

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using vantor::hfesim::HfeSimulator;
using vantor::testing::TestCertificates;
using vexo::common::HttpConnectionPool;
using vexo::common::HttpReply;
using vexo::common::HttpRequest;

namespace {

// A plain HTTP server on the main thread that answers every request with the given
// bytes and then, when told, closes the connection. The pool's caller waits on the
// main thread with an event loop, so the server answers meanwhile.
class ScriptedServer
{
public:
    // Listens on a free loopback port; each accepted socket gets its own buffer, so requests
    // arriving in pieces, or several in one read on a pooled connection, are split out one by one.
    ScriptedServer()
    {
        server_.listen(QHostAddress::LocalHost);
        // Drains every pending connection in one signal and counts each, so tests can tell a
        // reused connection from a new one.
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections;
                // Held by a shared pointer so the buffer lives on inside this connection's
                // readyRead handler between reads.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    // A loop because one read may hold more than one complete request head.
                    while (buffer->contains("\r\n\r\n")) {
                        const int end = buffer->indexOf("\r\n\r\n") + 4;
                        // The pool's posts carry the body "[]", so a head announcing 2 bytes is
                        // followed by those two; any other head is taken as bodyless. E.g. a
                        // 120-byte head with "[]" needs 122 buffered bytes.
                        const int length = buffer->left(end).contains("Content-Length: 2") ? 2 : 0;
                        // Body not all here yet: keep the buffer and wait for the next readyRead.
                        if (buffer->size() < end + length)
                            return;
                        // The whole request, head and body, is kept for tests that count or
                        // inspect what arrived.
                        received << buffer->left(end + length);
                        buffer->remove(0, end + length);
                        // An empty answer writes nothing, so with closeAfterAnswer the client sees
                        // the connection closed with no reply.
                        socket->write(answer);
                        if (closeAfterAnswer)
                            socket->disconnectFromHost();
                    }
                });
                // The socket is freed by the event loop once either side has closed it.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // The pool call blocks this thread while it waits; the server answers meanwhile through the
    // main thread's event loop. The server's own settings id goes on every post.
    HttpReply post(QByteArray const& path = "/x", HttpRequest::Headers headers = {}, bool readBody = true)
    {
        HttpRequest request;
        request.readBody = readBody;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()) + path);
        request.body = "[]";
        request.headers = headers;
        request.timeoutMs = 5000;
        request.settingsId = settingsId_;
        return HttpConnectionPool::shared().exchange(request);
    }

    // Bytes written back for every request; tests change it between posts.
    QByteArray answer;
    bool closeAfterAnswer = false;
    // Connections accepted so far.
    int connections = 0;
    QList<QByteArray> received;

private:
    QTcpServer server_;
    // One id per server, taken at construction.
    quint64 settingsId_ = HttpConnectionPool::newSettingsId();
};

// A plain HTTP server on a thread of its own for one connection: it reads the head of
// the request, answers at once without reading the body, then either leaves the body
// unread until the client goes (a server that waits for the client to close) or
// closes with the body unread, which resets the connection under the client.
class EarlyAnswerServer
{
public:
    enum class Then { StopReading, Reset };

    // Binds loopback with port 0 so the system picks a free port, then reads it back with
    // getsockname. If any step fails, port_ stays 0 and no thread starts, which the test checks
    // with ASSERT_NE.
    EarlyAnswerServer(QByteArray answer, Then then) : answer_(std::move(answer)), then_(then)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // done_ is set first so the serving thread's polls and sleep end and join returns; the
    // listener is closed only after the thread is gone.
    ~EarlyAnswerServer()
    {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    quint16 port() const { return port_; }
    bool answered() const { return answered_; }

private:
    // Waits for the socket, ending early when the test is done.
    bool ready(int socket)
    {
        // At most 600 polls of 100 ms, about 60 s, in line with the tests' 60000 ms request limit;
        // done_ is checked between polls so a finished test is not held up.
        for (int i = 0; i < 600 && !done_; ++i) {
            pollfd descriptor{socket, POLLIN, 0};
            if (::poll(&descriptor, 1, 100) > 0)
                return true;
        }
        return false;
    }
    void serve()
    {
        if (!ready(listener_))
            return;
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0)
            return;
        QByteArray head;
        char buffer[4096];
        // Reads only up to the end of the request head; the body stays in the socket.
        while (!head.contains("\r\n\r\n") && ready(connection)) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            head.append(buffer, int(got));
        }
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
        // SIGPIPE; answered_ holds only if the whole answer went out in this one send.
        answered_ = ::send(connection, answer_.constData(), size_t(answer_.size()), MSG_NOSIGNAL) == answer_.size();
        if (then_ == Then::Reset) {
            // Linger on with a zero timeout makes close send a reset instead of a normal shutdown,
            // dropping the connection with the body still unread.
            const linger reset{1, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        } else {
            // Keeps the connection open without reading, so the client's writes fill the socket
            // buffers and stall until it turns to the answer.
            while (!done_)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(connection);
    }

    QByteArray answer_;
    Then then_;
    int listener_ = -1;
    quint16 port_ = 0;
    // Atomics because the test thread writes done_ and reads answered_ while the serving thread
    // does the reverse.
    std::atomic<bool> done_{false};
    std::atomic<bool> answered_{false};
    std::thread thread_;
};

} // namespace

TEST(HttpConnectionPool, ReadsEveryFramingOfAnAnswer)
{
    // Each answer comes with whether the server then closes and what the pool must make of it.
    // "chunks" has a chunk extension and a trailer line, neither of which may reach the body
    // "abcde". "until the end" has no length, so its body ends at the close.
    struct Case {
        const char* name;
        QByteArray answer;
        bool close;
        int status;
        QByteArray body;
        bool reused; // the next request goes over the same connection
    } cases[] = {
        {"length", "HTTP/1.1 201 Created\r\nContent-Length: 5\r\n\r\nhello", false, 201, "hello", true},
        {"interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", false, 200,
         "{}", true},
        {"chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n2\r\nde\r\n0\r\nT: 1\r\n\r\n", false,
         200, "abcde", true},
        {"no body", "HTTP/1.1 204 No Content\r\n\r\n", false, 204, "", true},
        {"server asks to close", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\nz", true, 200, "z",
         false},
        {"until the end", "HTTP/1.0 200 OK\r\n\r\nall of it", true, 200, "all of it", false},
        {"odd header lines", "HTTP/1.1 200 OK\r\nno colon\r\n: no name\r\nContent-Length:  2 \r\n\r\n{}", false, 200,
         "{}", true},
    };
    for (auto const& test : cases) {
        // A caller that does not read the body gets none, and the answer is framed the same.
        for (bool readBody : {true, false}) {
            SCOPED_TRACE(std::string(test.name) + (readBody ? "" : ", body skipped"));
            ScriptedServer server;
            server.answer = test.answer;
            server.closeAfterAnswer = test.close;
            // Two posts per server: the second shows whether the first left the connection usable.
            for (int i = 0; i < 2; ++i) {
                const HttpReply reply = server.post("/x", {}, readBody);
                EXPECT_EQ(reply.error, HttpReply::Error::None) << reply.errorText.toStdString();
                EXPECT_EQ(reply.status, test.status);
                EXPECT_EQ(reply.body, readBody ? test.body : QByteArray());
            }
            // Framings that keep the connection use one for both posts; those that end in a close
            // need a second.
            EXPECT_EQ(server.connections, test.reused ? 1 : 2);
        }
    }
}

// A server may answer a request (refuse its body) before it has read it: the client
// stops writing and reads that answer, whether the server then stops reading or resets
// the connection, in the main thread (event loop) as in any other.
TEST(HttpConnectionPool, AnAnswerGivenWhileTheRequestIsStillWrittenIsRead)
{
    const QByteArray refusal = "HTTP/1.1 413 Payload Too Large\r\nConnection: close\r\nContent-Length: 18\r\n\r\n"
                               "Payload too large.";
    const QByteArray body(32 * 1024 * 1024, 'b'); // far more than the sockets' buffers hold
    // Each combination of server behavior and calling thread gets a fresh server, since
    // EarlyAnswerServer serves a single connection.
    for (auto then : {EarlyAnswerServer::Then::StopReading, EarlyAnswerServer::Then::Reset}) {
        for (bool mainThread : {true, false}) {
            SCOPED_TRACE(std::string(then == EarlyAnswerServer::Then::Reset ? "reset" : "stops reading") +
                         (mainThread ? ", main thread" : ", other thread"));
            EarlyAnswerServer server(refusal, then);
            ASSERT_NE(server.port(), 0);
            HttpRequest request;
            request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/upload").arg(server.port()));
            request.body = body;
            // A timeout would come back as an error, so passing needs the client to read the
            // answer while most of the body is still unsent.
            request.timeoutMs = 60000;
            HttpReply reply;
            if (mainThread) {
                reply = HttpConnectionPool::shared().exchange(request);
            } else {
                std::thread other([&] { reply = HttpConnectionPool::shared().exchange(request); });
                other.join();
            }
            // Confirms the whole refusal left the server before the reply itself is checked.
            EXPECT_TRUE(server.answered());
            EXPECT_EQ(reply.error, HttpReply::Error::None) << reply.errorText.toStdString();
            EXPECT_EQ(reply.status, 413);
            EXPECT_EQ(reply.body, QByteArray("Payload too large."));
        }
    }
}

// The host's own server refuses a body over its limit before reading it; the client,
// writing it over TLS, gets that refusal every time, and the next request goes on a
// connection of its own.
TEST(HttpConnectionPool, ABodyOverTheServersLimitGetsItsRefusal)
{
    auto const& certificates = TestCertificates::shared();
    vantor::server::HostServer::Options options;
    options.certificatePath = certificates.serverCertificate;
    options.keyPath = certificates.serverKey;
    // Every body size below is over this 64 KiB limit, from 128 KiB up to 16 MiB.
    options.maxBodyBytes = 64 * 1024;
    vantor::server::HostServer server(options);
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    HttpRequest request;
    request.url = QUrl(server.baseUrl() + QStringLiteral("/upload"));
    // Trust the test CA for the server's certificate and require verification.
    request.tls = QSslConfiguration::defaultConfiguration();
    request.tls.setCaCertificates(QSslCertificate::fromPath(certificates.serverCaCertificate));
    request.tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.settingsId = HttpConnectionPool::newSettingsId();
    request.timeoutMs = 60000;
    for (int size : {128 * 1024, 4 * 1024 * 1024, 16 * 1024 * 1024}) {
        SCOPED_TRACE(size);
        request.body = QByteArray(size, 'x');
        const HttpReply reply = HttpConnectionPool::shared().exchange(request);
        EXPECT_EQ(reply.error, HttpReply::Error::None) << reply.errorText.toStdString();
        EXPECT_EQ(reply.status, 413);
        EXPECT_EQ(reply.body, QByteArray("Payload too large."));
    }
    // A 2-byte body is within the limit, so after the three refusals the test expects 404 for this
    // path rather than 413.
    request.body = "[]";
    const HttpReply next = HttpConnectionPool::shared().exchange(request);
    EXPECT_EQ(next.error, HttpReply::Error::None) << next.errorText.toStdString();
    EXPECT_EQ(next.status, 404);
    server.stop();
}

TEST(HttpConnectionPool, AServerThatNeverCompletesTheHandshakeIsGivenUpAtTheConnectLimit)
{
    // A plain server that never answers a TLS handshake; the request's own limit is far off.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    HttpRequest request;
    request.url = QUrl(QStringLiteral("https://127.0.0.1:%1/x").arg(silent.serverPort()));
    request.timeoutMs = 60000;
    // The 50 ms connect limit, not timeoutMs, ends the wait, and the error text quotes it.
    request.connectTimeoutMs = 50;
    request.settingsId = HttpConnectionPool::newSettingsId();
    HttpReply inMainThread = HttpConnectionPool::shared().exchange(request); // waits in an event loop
    HttpReply inOtherThread; // waits on the socket
    std::thread other([&] { inOtherThread = HttpConnectionPool::shared().exchange(request); });
    other.join();
    // Both ways of waiting must give the same failure and the same text.
    for (HttpReply const& reply : {inMainThread, inOtherThread}) {
        EXPECT_EQ(reply.error, HttpReply::Error::ConnectionFailed);
        EXPECT_EQ(reply.errorText, QStringLiteral("no connection within 50 ms"));
    }
}

TEST(HttpConnectionPool, AHoldKeepsTheThreadsConnectionAndGivesItBackAtItsEnd)
{
    ScriptedServer server;
    server.answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    {
        // Within a hold, this thread's posts keep one connection: three posts, one connection.
        const HttpConnectionPool::Hold hold;
        const HttpConnectionPool::Hold inner; // adds nothing
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(server.post().status, 200);
        EXPECT_EQ(server.connections, 1);

        // A server that closes after its answer (without saying so): the next post of the
        // hold goes out once, on a connection opened in place of the closed one.
        server.closeAfterAnswer = true;
        // Goes over the first connection, which the server then closes; the next post finds it
        // closed and opens the second.
        EXPECT_EQ(server.post().status, 200);
        EXPECT_EQ(server.post().status, 200);
        EXPECT_EQ(server.connections, 2);

        // No answer at all: the post fails, once.
        server.answer.clear();
        // The server accepts a third connection, writes nothing and closes it; the failure is not
        // retried, as the counts show.
        EXPECT_EQ(server.post().error, HttpReply::Error::ConnectionFailed);
        EXPECT_EQ(server.connections, 3);
        server.answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
        server.closeAfterAnswer = false;
        // Opens the fourth connection, which the hold keeps until it ends.
        EXPECT_EQ(server.post().status, 200);
    }
    // 3 + 2 + 1 + 1 requests inside the hold, each arriving once.
    EXPECT_EQ(server.received.size(), 7);
    // The hold's connection went back to the pool.
    EXPECT_EQ(server.post().status, 200);
    // Still 4: the post after the hold reused the connection the hold gave back.
    EXPECT_EQ(server.connections, 4);
}

TEST(HttpConnectionPool, BrokenAnswersAndBadRequestsFail)
{
    // The server closes after each broken answer, so the pool cannot wait for more; e.g. "cut
    // short" promises 10 bytes but sends 3.
    struct Case {
        const char* name;
        QByteArray answer;
        HttpReply::Error error;
    } cases[] = {
        {"not HTTP", "nonsense\r\n\r\n", HttpReply::Error::MalformedReply},
        {"no status", "HTTP/1.1\r\n\r\n", HttpReply::Error::MalformedReply},
        {"status not a number", "HTTP/1.1 2x0 OK\r\n\r\n", HttpReply::Error::MalformedReply},
        {"status out of range", "HTTP/1.1 1000 OK\r\n\r\n", HttpReply::Error::MalformedReply},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", HttpReply::Error::MalformedReply},
        {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: -4\r\n\r\n", HttpReply::Error::MalformedReply},
        {"bad chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", HttpReply::Error::MalformedReply},
        {"nothing", "", HttpReply::Error::ConnectionFailed},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedServer server;
        server.answer = test.answer;
        server.closeAfterAnswer = true;
        const HttpReply reply = server.post();
        EXPECT_EQ(reply.error, test.error) << reply.errorText.toStdString();
        EXPECT_FALSE(reply.errorText.isEmpty());
        // Each request arrived exactly once: a broken answer is not retried.
        EXPECT_EQ(server.received.size(), 1);
    }

    // A header or a target that would split the request is refused before anything is sent.
    ScriptedServer server;
    server.answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    // The CR LF in the value would start a header line of its own, and a name with a space is no
    // valid header name.
    EXPECT_EQ(server.post("/x", {{"X-Note", "a\r\nX-Injected: 1"}}).error, HttpReply::Error::InvalidRequest);
    EXPECT_EQ(server.post("/x", {{"Bad Name", "1"}}).error, HttpReply::Error::InvalidRequest);
    EXPECT_EQ(server.connections, 0);
    // The framing headers are the pool's own.
    EXPECT_EQ(server.post("/x?q=1", {{"Content-Length", "99"}, {"X-Note", "n"}}).error, HttpReply::Error::None);
    ASSERT_EQ(server.received.size(), 1);
    // The target keeps its query, and Host comes right after the request line.
    EXPECT_TRUE(server.received[0].startsWith("POST /x?q=1 HTTP/1.1\r\nHost: 127.0.0.1:"));
    EXPECT_TRUE(server.received[0].contains("\r\nX-Note: n\r\nContent-Length: 2\r\n\r\n[]"));
    EXPECT_FALSE(server.received[0].contains("Content-Length: 99"));
}

TEST(HttpConnectionPool, ChecksTheServersCertificateAndName)
{
    auto const& certs = TestCertificates::shared();
    HfeSimulator simulator(vantor::testing::simulatorOptions());
    ASSERT_TRUE(simulator.start());
    // The same certificate (for 127.0.0.1 and localhost) on another loopback address.
    httplib::SSLServer misnamed(certs.serverCertificate.toLocal8Bit().constData(),
                                certs.serverKey.toLocal8Bit().constData());
    misnamed.Post("/x", [](httplib::Request const&, httplib::Response& response) { response.set_content("{}", "application/json"); });
    const int misnamedPort = misnamed.bind_to_any_port("127.0.0.2");
    ASSERT_GT(misnamedPort, 0);
    // listen_after_bind blocks, so the server runs on a thread of its own until stop.
    std::thread serving([&] { misnamed.listen_after_bind(); });

    QFile bundle(certs.clientBundle);
    ASSERT_TRUE(bundle.open(QIODevice::ReadOnly));
    QSslKey key;
    QSslCertificate certificate;
    QList<QSslCertificate> chain;
    // The client's key and certificate come from the PKCS#12 bundle with the test password; every
    // configuration below copies them.
    ASSERT_TRUE(QSslCertificate::importPkcs12(&bundle, &key, &certificate, &chain, certs.password.toUtf8()));
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.setPrivateKey(key);
    trusting.setLocalCertificate(certificate);
    trusting.setCaCertificates(QSslCertificate::fromPath(certs.serverCaCertificate));
    QSslConfiguration untrusting = trusting; // the system's CAs only
    untrusting.setCaCertificates({});
    // VerifyNone on a configuration without the test CA, so the server's certificate is accepted
    // unchecked.
    QSslConfiguration unchecking = untrusting;
    unchecking.setPeerVerifyMode(QSslSocket::VerifyNone);

    // Text of a hostname mismatch, which the refusal from the misnamed server must carry.
    const QString mismatch = QSslError(QSslError::HostNameMismatch).errorString();
    struct Case {
        const char* name;
        QString url;
        QSslConfiguration tls;
        // Errors the request lets pass. A listed mismatch lets the misnamed server through, but
        // listing other errors does not let an untrusted certificate through.
        QList<QSslError> ignorable;
        HttpReply::Error error;
        QString errorText;
    } const cases[] = {
        {"by address", simulator.baseUrl() + "/api/CardRead", trusting, {}, HttpReply::Error::None, {}},
        {"by name", QStringLiteral("https://localhost:%1/api/CardRead").arg(simulator.port()), trusting, {},
         HttpReply::Error::None, {}},
        {"another name", QStringLiteral("https://127.0.0.2:%1/x").arg(misnamedPort), trusting, {},
         HttpReply::Error::TlsRefused, mismatch},
        {"another name, ignorable", QStringLiteral("https://127.0.0.2:%1/x").arg(misnamedPort), trusting,
         {QSslError(QSslError::HostNameMismatch)}, HttpReply::Error::None, {}},
        {"untrusted", simulator.baseUrl() + "/api/CardRead", untrusting, {}, HttpReply::Error::TlsRefused, {}},
        {"untrusted, other errors ignorable", simulator.baseUrl() + "/api/CardRead", untrusting,
         {QSslError(QSslError::HostNameMismatch), QSslError(QSslError::CertificateExpired)}, HttpReply::Error::TlsRefused,
         {}},
        {"not checked", simulator.baseUrl() + "/api/CardRead", unchecking, {}, HttpReply::Error::None, {}},
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        HttpRequest request;
        request.url = QUrl(test.url);
        request.body = "[]";
        request.timeoutMs = 10000;
        request.tls = test.tls;
        request.ignorableSslErrors = test.ignorable;
        // A new settings id per case, so no connection pooled under an earlier case's TLS settings
        // serves this one.
        request.settingsId = HttpConnectionPool::newSettingsId();
        // From a pool-like thread (waiting on the socket) and from the main thread (in an event loop).
        HttpReply fromThread;
        std::thread other([&] { fromThread = HttpConnectionPool::shared().exchange(request); });
        other.join();
        const HttpReply fromMain = HttpConnectionPool::shared().exchange(request);
        for (HttpReply const& reply : {fromThread, fromMain}) {
            EXPECT_EQ(reply.error, test.error) << reply.errorText.toStdString();
            // Status 200 on success; a refused connection leaves it 0.
            EXPECT_EQ(reply.status, test.error == HttpReply::Error::None ? 200 : 0);
            if (!test.errorText.isEmpty()) {
                EXPECT_EQ(reply.errorText, test.errorText);
            }
        }
        // Drops the connections pooled under this case's id before the next case.
        HttpConnectionPool::shared().releaseConnections(request.settingsId);
    }
    // Stopping the httplib server makes listen_after_bind return, so the serving thread can be
    // joined.
    misnamed.stop();
    serving.join();
}
