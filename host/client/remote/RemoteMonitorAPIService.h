#pragma once

#include "host/client/remote/RemoteClientServiceBase.h"
#include "host/core/services/IMonitorAPIService.h"

namespace vantor {
namespace remote {

// The host's monitor service on its server ("MonitorAPIService"): a photo travels
// as the bytes of a PNG image.
class RemoteMonitorAPIService : public RemoteClientServiceBase, public common::IMonitorAPIService
{
    Q_OBJECT

public:
    RemoteMonitorAPIService(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
             std::shared_ptr<common::ServerControlService> serverControlService,
             std::shared_ptr<SignalClient> signalClient);
    ~RemoteMonitorAPIService() override;

    std::shared_ptr<vexo::common::AsyncFunction<QImage>> getUserPhoto(QUuid photoId) override;
};

} // namespace remote
} // namespace vantor
