#pragma once

#include "common/ISelvaranAPIService.h"
#include "host/net/remote/RemoteServiceBase.h"

#include <QString>
#include <QUuid>

#include <memory>
#include <mutex>

namespace vexo {
namespace common {
class AsyncTaskService;
}
} // namespace vexo

namespace vantor {
namespace common {
class ServerControlService;
}

namespace remote {

class SignalClient;

// The plug-in's service on a client whose service runs in the server process: each
// operation is one remote call of "SelvaranAPIService" (the argument record as the
// body, the reply envelope decoded), and the server's "configUpdated" signal is
// re-emitted on this proxy's meta object. Must be owned by a std::shared_ptr (the
// container's singleton binding does so).
class RemoteSelvaranAPIService : public RemoteServiceBase, public common::ISelvaranAPIService
{
    Q_OBJECT

public:
    RemoteSelvaranAPIService(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                             std::shared_ptr<common::ServerControlService> serverControlService,
                             std::shared_ptr<SignalClient> signalClient);
    ~RemoteSelvaranAPIService() override;

    void handleSignalJson(QString const& json) override;
    void handleCallbackJson(QString const& json) override;
    void removeCallback(QString const& json) override;

    std::shared_ptr<vexo::common::AsyncFunction<common::UserDataResponse>> getConfig() override;
    std::shared_ptr<vexo::common::AsyncTask> synchronizeDataWithHfes() override;
    std::shared_ptr<vexo::common::AsyncTask> saveConfig(common::UserDataResponse dataSetAndIgnoreError) override;
    std::shared_ptr<vexo::common::AsyncFunction<bool>> doHfeHealthCheck(int hfeId) override;
    std::shared_ptr<vexo::common::AsyncTask> WorkerDataProxy(QList<backend::SelvaranWorkerData> data) override;

    // The request id of one call, written by its body and read by its relays, which
    // may run on other threads.
    class RequestIdCell
    {
    public:
        void set(QUuid const& id);
        QUuid get() const;

    private:
        mutable std::mutex mutex_;
        QUuid id_;
    };

private:
    // Registers the three relays (cancellation, time-out, termination) of one call.
    std::shared_ptr<vexo::common::AsyncTask> addRelays(std::shared_ptr<vexo::common::AsyncTask> task,
                                                       std::shared_ptr<RequestIdCell> cell, QString const& method);
    // The body of one call: the remote call under a pending-call registration; the
    // envelope goes to deliver (setting the result, or nothing).
    template <typename T, typename Deliver>
    static void runCall(std::weak_ptr<RemoteServiceBase> weak, std::shared_ptr<RequestIdCell> cell,
                        std::shared_ptr<vexo::common::AsyncTask> task, QString const& method, QString const& body,
                        bool hideRequestBody, Deliver deliver);
};

} // namespace remote
} // namespace vantor
