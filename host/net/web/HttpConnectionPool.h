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
// A connection belongs to no thread. An idle one sits in the pool, touched only under
// the pool's lock; a caller takes one of the same scheme, host, port and TLS settings
// (or opens one), runs the exchange to its end in its own thread and gives it back. No
// thread hop on the way, so passes in any pool thread share the connections.
//
// The exchange waits for its answer in the calling thread: the main thread in a local
// event loop (it keeps handling its events), any other thread blocked on the socket.
//
// While a Hold lives in a thread, the connections that thread takes stay with it
// between its exchanges (a run of requests to one server, as a forwarding pass makes
// them, goes back to the pool only when the hold ends).
//
// A connection the server closed while idle is noticed when it is taken (or, held,
// when the next request starts) and replaced before sending. An exchange that fails
// is never repeated here: the caller decides.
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

    // Keeps the connections the current thread takes from the shared pool until it ends
    // (scoped; a hold within a hold of the same thread adds nothing).
    class Hold
    {
    public:
        Hold();
        ~Hold();
        Hold(Hold const&) = delete;
        Hold& operator=(Hold const&) = delete;

    private:
        bool outermost_;
    };

    // Closes the idle connections of these TLS settings; busy ones close when done.
    void releaseConnections(quint64 settingsId);

    // Connections opened so far.
    int connectionsOpened() const { return opened_.load(); }

private:
    struct Idle;

    HttpConnection* take(QString const& key, int maxIdleMs);
    void keep(QString const& key, quint64 settingsId, HttpConnection* connection);
    void giveBack(QString const& key, quint64 settingsId, HttpConnection* connection);

    std::mutex mutex_;
    Idle* idle_; // under mutex_
    std::atomic<int> opened_{0};
};

} // namespace common
} // namespace vexo
