/*
 * Proxies the monitor service's photo call. The photo id goes out as text, and the answer's data
 * carries the photo as base64 PNG bytes, which are decoded into a QImage.
 */
#include "host/client/remote/RemoteMonitorAPIService.h"

namespace vantor {
namespace remote {

using common::ClientServiceJson;

RemoteMonitorAPIService::RemoteMonitorAPIService(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                                                 std::shared_ptr<common::ServerControlService> serverControlService,
                                                 std::shared_ptr<SignalClient> signalClient)
    : RemoteClientServiceBase(std::move(taskService), std::move(serverControlService), std::move(signalClient),
                              QStringLiteral("MonitorAPIService"))
{
}

RemoteMonitorAPIService::~RemoteMonitorAPIService() = default;

std::shared_ptr<vexo::common::AsyncFunction<QImage>> RemoteMonitorAPIService::getUserPhoto(QUuid photoId)
{
    const ClientServiceJson::Writer body([&photoId](cereal::JSONOutputArchive& archive) {
        // The id is written without its braces, so the server receives the bare 8-4-4-4-12 form.
        ClientServiceJson::writeString(archive, "photoId", photoId.toString(QUuid::WithoutBraces));
    });
    // readBytes throws TooLarge for a photo beyond maxContentBytes, which fails the function
    // instead of returning an image.
    return call<QImage>(QStringLiteral("getUserPhoto"), body, [](cereal::JSONInputArchive& archive) {
        // QImage decodes untrusted bytes safely: garbage gives a null image.
        return QImage::fromData(ClientServiceJson::readBytes(archive, "png"), "PNG");
    });
}

} // namespace remote
} // namespace vantor
