#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

namespace vantor {
namespace server {
namespace details {

// The signal carrier of a dispatcher. The dispatcher emits the first two, which the
// host relays to its clients; the host emits the last three to tell the dispatcher
// about its clients.
class IDispatcherMeta : public QObject
{
    Q_OBJECT

public:
    explicit IDispatcherMeta(QObject* parent = nullptr);
    ~IDispatcherMeta() override;

signals:
    void signalDispatch(QString service, QString message);
    void asyncTaskProgress(QString service, QString authToken, QString message);

    void onClientDisconnected(QString authToken);
    void onAsyncTaskCancelled(QUuid taskId, QString authToken);
    void onAsyncTaskTerminated(QUuid taskId, QString authToken);
};

} // namespace details
} // namespace server
} // namespace vantor
