#pragma once

#include "host/net/web/HttpReply.h"
#include "host/net/web/HttpRequest.h"

#include <QString>

#include <atomic>
#include <mutex>

namespace vexo {
namespace common {

class HttpConnection;

// Kept HTTP connections, shared by every thread of the process.
//
// A Qt TLS socket belongs to one thread at a time and may only be used there. An idle
// connection therefore belongs to no thread: it sits in the pool, touched only under
// the pool's lock. A caller takes one of the same scheme, host, port and TLS settings
// (or opens one), moves it into its own thread, runs the exchange there with a local
// event loop (so the main thread keeps handling its events) and gives it back, moved
// out of its thread again. No thread hop on the way, and a connection outlives the
// thread that last used it, so passes in any pool thread share it. A connection the
// server closed while idle is noticed when it is taken and replaced before sending.
// An exchange that fails is never repeated here: the caller decides.
class HttpConnectionPool
{
public:
    // The process's pool. Its idle connections close with the application object.
    static HttpConnectionPool& shared();

    // A fresh id for a TLS set-up (HttpRequest::settingsId).
    static quint64 newSettingsId();

    HttpConnectionPool();
    ~HttpConnectionPool();
    HttpConnectionPool(HttpConnectionPool const&) = delete;
    HttpConnectionPool& operator=(HttpConnectionPool const&) = delete;

    // Sends the request and waits for the answer or the request's time-out, in the
    // calling thread. The application's main thread keeps handling its events meanwhile.
    HttpReply exchange(HttpRequest const& request);

    // Closes the idle connections of these TLS settings; busy ones close when done.
    void releaseConnections(quint64 settingsId);

    // Connections opened so far.
    int connectionsOpened() const { return opened_.load(); }

private:
    struct Idle;

    HttpConnection* take(QString const& key);
    void giveBack(QString const& key, quint64 settingsId, HttpConnection* connection);
    static void close(HttpConnection* connection);

    std::mutex mutex_;
    Idle* idle_; // under mutex_
    std::atomic<int> opened_{0};
};

} // namespace common
} // namespace vexo
