#pragma once

#include "host/web/HttpReply.h"
#include "host/web/HttpRequest.h"

#include <QtGlobal>

#include <atomic>

class QObject;
class QThread;

namespace vexo {
namespace common {

// Kept HTTP connections, shared by every thread of the process.
//
// The connections (Qt TLS sockets, which belong to one thread) all live in one I/O
// thread of the pool that runs an event loop. A caller's exchange() hands its request
// to that thread and waits for the answer; the I/O thread takes an idle connection of
// the same scheme, host, port and TLS settings, or opens one. Connections thus outlive
// the callers' threads, serve every thread, and notice at once when a server closes
// them while idle; a connection is also checked just before it is used again. An
// exchange that fails is never repeated here: the caller decides.
class HttpConnectionPool
{
public:
    // The process's pool. Its thread and connections end with the application object.
    static HttpConnectionPool& shared();

    // A fresh id for a TLS set-up (HttpRequest::settingsId).
    static quint64 newSettingsId();

    HttpConnectionPool();
    ~HttpConnectionPool();
    HttpConnectionPool(HttpConnectionPool const&) = delete;
    HttpConnectionPool& operator=(HttpConnectionPool const&) = delete;

    // Sends the request and waits for the answer or the request's time-out. Callable
    // from any thread but the pool's own; the application's main thread keeps
    // handling its events meanwhile.
    HttpReply exchange(HttpRequest const& request);

    // Closes the idle connections of these TLS settings; busy ones close when done.
    void releaseConnections(quint64 settingsId);

    // Connections opened so far.
    int connectionsOpened() const { return opened_.load(); }

    struct Pending;
    struct Connections;

private:
    QThread* thread_;
    QObject* context_; // lives in thread_: the target of the calls handed over
    Connections* connections_; // used in thread_ only
    std::atomic<int> opened_{0};
};

} // namespace common
} // namespace vexo
