/*
 * Declares the upload-queue proxy, registered with the remote client service base as
 * "UploadAPIService". Its two methods implement the upload interface, each returning an unstarted
 * function whose result comes from the server's answer.
 */
#pragma once

#include "host/client/remote/RemoteClientServiceBase.h"
#include "host/core/services/IUploadAPIService.h"

namespace vantor {
namespace remote {

// The host's upload queue on its server ("UploadAPIService").
class RemoteUploadAPIService : public RemoteClientServiceBase, public common::IUploadAPIService
{
    Q_OBJECT

public:
    RemoteUploadAPIService(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
             std::shared_ptr<common::ServerControlService> serverControlService,
             std::shared_ptr<SignalClient> signalClient);
    ~RemoteUploadAPIService() override;

    std::shared_ptr<vexo::common::AsyncFunction<int>> uploadUsers(QList<int> userIds) override;
    std::shared_ptr<vexo::common::AsyncFunction<QList<int>>> getPendingUploads() override;
};

} // namespace remote
} // namespace vantor
