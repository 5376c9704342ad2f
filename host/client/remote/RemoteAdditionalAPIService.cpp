/*
 * Proxies the card-number service: each method hands the base's call a body writer and a reader of
 * the answer's data, then returns the unstarted function that call builds, so nothing is sent
 * until that function runs. The service name given to the base selects the remote path.
 */
#include "host/client/remote/RemoteAdditionalAPIService.h"

namespace vantor {
namespace remote {

using common::ClientServiceJson;

RemoteAdditionalAPIService::RemoteAdditionalAPIService(
    std::shared_ptr<vexo::common::AsyncTaskService> taskService,
    std::shared_ptr<common::ServerControlService> serverControlService, std::shared_ptr<SignalClient> signalClient)
    : RemoteClientServiceBase(std::move(taskService), std::move(serverControlService), std::move(signalClient),
                              QStringLiteral("AdditionalAPIService"))
{
}

RemoteAdditionalAPIService::~RemoteAdditionalAPIService() = default;

std::shared_ptr<vexo::common::AsyncFunction<QString>> RemoteAdditionalAPIService::generateCardNumber()
{
    // The writer writes no members, so the body is the empty object {}. The number comes back as
    // the data's "number" string.
    return call<QString>(QStringLiteral("generateCardNumber"), ClientServiceJson::Writer([](cereal::JSONOutputArchive&) {}),
                         [](cereal::JSONInputArchive& archive) { return ClientServiceJson::readString(archive, "number"); });
}

std::shared_ptr<vexo::common::AsyncFunction<bool>> RemoteAdditionalAPIService::isCardNumberFree(QString number)
{
    const ClientServiceJson::Writer body(
        [&number](cereal::JSONOutputArchive& archive) { ClientServiceJson::writeString(archive, "number", number); });
    return call<bool>(QStringLiteral("isCardNumberFree"), body, [](cereal::JSONInputArchive& archive) {
        bool free = false;
        archive(cereal::make_nvp("free", free));
        return free;
    });
}

} // namespace remote
} // namespace vantor
