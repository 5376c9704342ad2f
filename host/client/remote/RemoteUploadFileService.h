#pragma once

#include "host/client/remote/RemoteClientServiceBase.h"
#include "host/core/services/IUploadFileService.h"

namespace vantor {
namespace remote {

// The host's file store on its server ("UploadFileService"). Contents travel in the
// bodies, at most ClientServiceJson::maxContentBytes: a larger file fails its call
// before anything is sent.
class RemoteUploadFileService : public RemoteClientServiceBase, public common::IUploadFileService
{
    Q_OBJECT

public:
    RemoteUploadFileService(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
             std::shared_ptr<common::ServerControlService> serverControlService,
             std::shared_ptr<SignalClient> signalClient);
    ~RemoteUploadFileService() override;

    std::shared_ptr<vexo::common::AsyncFunction<QUuid>> uploadFile(QByteArray content, QString fileName) override;
    std::shared_ptr<vexo::common::AsyncFunction<QByteArray>> downloadFile(QUuid fileId) override;
    std::shared_ptr<vexo::common::AsyncFunction<bool>> removeFile(QUuid fileId) override;
};

} // namespace remote
} // namespace vantor
