#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>
#include <mutex>

class QThread;
class QWebSocket;

namespace vantor {
namespace common {
class ServerControlService;
}

namespace remote {

class RemoteServiceBase;

// The client's end of the server's signal channel: a WebSocket to the server's signal
// address, authenticated with the session token, on a thread of its own. Each message
// the server pushes names a service and a kind; the signal client hands it to the
// remote service of that name:
//   {"kind": "signal" | "callback" | "callbackRemoved" | "progress" | "datasetPersisting"
//            | "datasetPersisted", "service": name, "message": text}
class SignalClient : public QObject
{
    Q_OBJECT

public:
    explicit SignalClient(std::shared_ptr<common::ServerControlService> serverControlService);
    ~SignalClient() override;

    // Connects to the session's signal address and waits until the server accepted the
    // token. False (with a warning) when there is no session, no address, or the
    // server refused or did not answer in time.
    bool open(int timeoutMs = 10000);
    void close();
    bool isOpen() const;

    // Services receive the messages under their name while registered. The service
    // must be owned by a shared pointer: a service being destroyed receives nothing.
    void addService(QString const& serviceName, RemoteServiceBase* service);
    void removeService(RemoteServiceBase* service);

    // Hands one message frame to its service (the channel calls it for each frame).
    void deliver(QString const& frame);

signals:
    // The channel closed (the server went away or refused the session).
    void disconnected();

private:
    class Channel;

    std::shared_ptr<common::ServerControlService> serverControlService_;
    mutable std::mutex servicesMutex_;
    QList<QPair<QString, RemoteServiceBase*>> services_;
    QThread* thread_;
    Channel* channel_; // lives in thread_
};

} // namespace remote
} // namespace vantor
