/*
 * Proxies the file store: upload, download and removal each become one remote call through the
 * base's call. File ids are sent as brace-less UUID text and file contents as base64 bytes. A
 * content beyond ClientServiceJson::maxContentBytes fails its function: on upload when the body is
 * written, on download when the answer is read.
 */
#include "host/client/remote/RemoteUploadFileService.h"

namespace vantor {
namespace remote {

using common::ClientServiceJson;

namespace {

// Shared by downloadFile and removeFile, so both send the id in the same brace-less form.
QString idText(QUuid const& id)
{
    return id.toString(QUuid::WithoutBraces);
}

} // namespace

RemoteUploadFileService::RemoteUploadFileService(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                                                 std::shared_ptr<common::ServerControlService> serverControlService,
                                                 std::shared_ptr<SignalClient> signalClient)
    : RemoteClientServiceBase(std::move(taskService), std::move(serverControlService), std::move(signalClient),
                              QStringLiteral("UploadFileService"))
{
}

RemoteUploadFileService::~RemoteUploadFileService() = default;

std::shared_ptr<vexo::common::AsyncFunction<QUuid>> RemoteUploadFileService::uploadFile(QByteArray content,
                                                                                        QString fileName)
{
    // Captures content and fileName by reference, which works only because call writes the body at
    // once. writeBytes throws TooLarge at that point for an oversized file.
    const ClientServiceJson::Writer body([&](cereal::JSONOutputArchive& archive) {
        ClientServiceJson::writeBytes(archive, "content", content);
        ClientServiceJson::writeString(archive, "fileName", fileName);
    });
    return call<QUuid>(QStringLiteral("uploadFile"), body, [](cereal::JSONInputArchive& archive) {
        // A fileId that is not UUID text gives a null QUuid rather than an error.
        return QUuid(ClientServiceJson::readString(archive, "fileId"));
    });
}

std::shared_ptr<vexo::common::AsyncFunction<QByteArray>> RemoteUploadFileService::downloadFile(QUuid fileId)
{
    const ClientServiceJson::Writer body(
        [&fileId](cereal::JSONOutputArchive& archive) { ClientServiceJson::writeString(archive, "fileId", idText(fileId)); });
    return call<QByteArray>(QStringLiteral("downloadFile"), body, [](cereal::JSONInputArchive& archive) {
        return ClientServiceJson::readBytes(archive, "content");
    });
}

std::shared_ptr<vexo::common::AsyncFunction<bool>> RemoteUploadFileService::removeFile(QUuid fileId)
{
    const ClientServiceJson::Writer body(
        [&fileId](cereal::JSONOutputArchive& archive) { ClientServiceJson::writeString(archive, "fileId", idText(fileId)); });
    return call<bool>(QStringLiteral("removeFile"), body, [](cereal::JSONInputArchive& archive) {
        bool removed = false;
        archive(cereal::make_nvp("removed", removed));
        return removed;
    });
}

} // namespace remote
} // namespace vantor
