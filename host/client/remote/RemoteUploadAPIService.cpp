/*
 * Proxies the upload queue. uploadUsers sends a list of user ids and reads back how many were
 * queued; getPendingUploads sends an empty body and reads back the pending ids. Both return
 * unstarted functions from the base's call.
 */
#include "host/client/remote/RemoteUploadAPIService.h"

namespace vantor {
namespace remote {

using common::ClientServiceJson;

RemoteUploadAPIService::RemoteUploadAPIService(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                                               std::shared_ptr<common::ServerControlService> serverControlService,
                                               std::shared_ptr<SignalClient> signalClient)
    : RemoteClientServiceBase(std::move(taskService), std::move(serverControlService), std::move(signalClient),
                              QStringLiteral("UploadAPIService"))
{
}

RemoteUploadAPIService::~RemoteUploadAPIService() = default;

std::shared_ptr<vexo::common::AsyncFunction<int>> RemoteUploadAPIService::uploadUsers(QList<int> userIds)
{
    // The writer captures the ids by reference. This holds only because call writes the body
    // before it returns.
    const ClientServiceJson::Writer body(
        [&userIds](cereal::JSONOutputArchive& archive) { ClientServiceJson::writeIds(archive, "userIds", userIds); });
    return call<int>(QStringLiteral("uploadUsers"), body, [](cereal::JSONInputArchive& archive) {
        int queued = 0;
        archive(cereal::make_nvp("queued", queued));
        return queued;
    });
}

std::shared_ptr<vexo::common::AsyncFunction<QList<int>>> RemoteUploadAPIService::getPendingUploads()
{
    // An empty writer gives the body {}, and the answer's "userIds" array becomes the result.
    return call<QList<int>>(QStringLiteral("getPendingUploads"),
                            ClientServiceJson::Writer([](cereal::JSONOutputArchive&) {}),
                            [](cereal::JSONInputArchive& archive) { return ClientServiceJson::readIds(archive, "userIds"); });
}

} // namespace remote
} // namespace vantor
