/*
 * Runs an httplib HTTPS server on a system-chosen loopback port in a background thread, and routes
 * every POST through one catch-all lambda. The lambda records the request with lower-cased header
 * names, looks up the test's handler by exact path while holding the mutex, and then wakes any
 * waiters; with no handler it answers 404. All shared state lives in Impl. The lambda and the
 * thread capture Impl's raw pointer, which stays valid because impl_ is destroyed only after the
 * destructor has joined the thread. Readers copy or scan the request list under the same mutex.
 */
#include <httplib.h>

#include "tests/remote/support/LoopbackServer.h"

#include "tests/host/support/TestCertificates.h"

#include <condition_variable>
#include <stdexcept>
#include <thread>

namespace vantor {
namespace testing {

struct LoopbackServer::Impl {
    Impl()
        : server(TestCertificates::shared().serverCertificate.toUtf8().constData(),
                 TestCertificates::shared().serverKey.toUtf8().constData())
    {
    }

    httplib::SSLServer server;
    std::thread thread;
    int port = 0;
    // mutex and arrived are mutable so that const readers such as requests() and waitForRequests()
    // can lock and wait.
    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    QMap<QByteArray, Handler> handlers;
    QList<Request> requests;
};

LoopbackServer::LoopbackServer() : impl_(new Impl)
{
    Impl* impl = impl_.get();
    impl->server.set_tcp_nodelay(true);
    // The pattern matches every path, so routing by path happens in the handler map and not in
    // httplib.
    impl->server.Post(".*", [impl](httplib::Request const& in, httplib::Response& out) {
        Request request;
        request.path = QByteArray::fromStdString(in.path);
        for (auto const& header : in.headers)
            request.headers.insert(QByteArray::fromStdString(header.first).toLower(),
                                   QByteArray::fromStdString(header.second));
        request.body = QByteArray::fromStdString(in.body);
        Handler handler;
        {
            std::lock_guard<std::mutex> lock(impl->mutex);
            impl->requests.append(request);
            // An unknown path yields an empty Handler, which leads to the 404 answer below.
            handler = impl->handlers.value(request.path);
        }
        // Waiters are notified after the lock is released, so a woken waiter can take the mutex at
        // once.
        impl->arrived.notify_all();
        Answer answer{404, "Not found"};
        // The handler runs outside the lock, so it can call handle() or requests() without
        // deadlocking on the non-recursive mutex.
        if (handler)
            answer = handler(request);
        out.status = answer.status;
        // A 204 answer is sent with no body and no content type. Every other status gets the body
        // as JSON, even when the body is empty.
        if (answer.status != 204)
            out.set_content(answer.body.toStdString(), "application/json");
    });
    // A non-positive port means binding failed, and the constructor throws before any thread
    // starts.
    impl->port = impl->server.bind_to_any_port("127.0.0.1");
    if (impl->port <= 0)
        throw std::runtime_error("The loopback server cannot bind");
    impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
}

LoopbackServer::~LoopbackServer()
{
    // Waits until the listener thread is running before calling stop(), so the stop reaches a
    // listener that has started and join() can return.
    while (!impl_->server.is_running())
        std::this_thread::yield();
    impl_->server.stop();
    if (impl_->thread.joinable())
        impl_->thread.join();
}

void LoopbackServer::handle(QByteArray const& path, Handler handler)
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // insert replaces any handler already set for the path.
    impl_->handlers.insert(path, std::move(handler));
}

QUrl LoopbackServer::url() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(impl_->port));
}

QString LoopbackServer::caCertificateFile()
{
    return TestCertificates::shared().serverCaCertificate;
}

QList<LoopbackServer::Request> LoopbackServer::requests() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->requests;
}

QList<LoopbackServer::Request> LoopbackServer::requestsTo(QByteArray const& path) const
{
    QList<Request> matching;
    // Filters the copy that requests() returns, so the lock is not held while comparing paths.
    for (auto const& request : requests())
        if (request.path == path)
            matching.append(request);
    return matching;
}

bool LoopbackServer::waitForRequests(QByteArray const& path, int count) const
{
    std::unique_lock<std::mutex> lock(impl_->mutex);
    // The predicate counts every recorded request to path, including ones that arrived before the
    // call, so a count already reached returns true at once. It runs under the lock on each
    // wake-up, and false means 10 seconds passed without reaching count.
    return impl_->arrived.wait_for(lock, std::chrono::seconds(10), [&] {
        int n = 0;
        for (auto const& request : impl_->requests)
            if (request.path == path)
                ++n;
        return n >= count;
    });
}

} // namespace testing
} // namespace vantor
