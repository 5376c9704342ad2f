/*
 * Declares the card-number proxy. It takes the task service, server connection and signal client,
 * passes them to the remote client service base under the name "AdditionalAPIService", and
 * implements the two card-number calls of the service interface.
 */
#pragma once

#include "host/client/remote/RemoteClientServiceBase.h"
#include "host/core/services/IAdditionalAPIService.h"

namespace vantor {
namespace remote {

// The host's card numbers on its server ("AdditionalAPIService").
class RemoteAdditionalAPIService : public RemoteClientServiceBase, public common::IAdditionalAPIService
{
    Q_OBJECT

public:
    RemoteAdditionalAPIService(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
             std::shared_ptr<common::ServerControlService> serverControlService,
             std::shared_ptr<SignalClient> signalClient);
    ~RemoteAdditionalAPIService() override;

    std::shared_ptr<vexo::common::AsyncFunction<QString>> generateCardNumber() override;
    std::shared_ptr<vexo::common::AsyncFunction<bool>> isCardNumberFree(QString number) override;
};

} // namespace remote
} // namespace vantor
