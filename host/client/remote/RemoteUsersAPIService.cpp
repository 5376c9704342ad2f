/*
 * Proxies the users service's visitor dialog: one call loads the dialog's data set, and the other
 * saves the dialog's changes together with the photo and card options. Optional arguments travel
 * as a flag plus a value, and the caller context is not sent. Both methods return unstarted
 * functions from the base's call.
 */
#include "host/client/remote/RemoteUsersAPIService.h"

#include "host/core/services/DataSet.h"

#include <cereal/types/vector.hpp>

#include <vector>

namespace vantor {
namespace remote {

using common::ClientServiceJson;

RemoteUsersAPIService::RemoteUsersAPIService(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                                             std::shared_ptr<common::ServerControlService> serverControlService,
                                             std::shared_ptr<SignalClient> signalClient)
    : RemoteClientServiceBase(std::move(taskService), std::move(serverControlService), std::move(signalClient),
                              QStringLiteral("UsersAPIService"))
{
}

RemoteUsersAPIService::~RemoteUsersAPIService() = default;

std::shared_ptr<common::IUsersAPIService::DataFunction>
RemoteUsersAPIService::getDataForEditVisitorDialog(std::experimental::optional<int> userId, common::CallerContext)
{
    const ClientServiceJson::Writer body([&userId](cereal::JSONOutputArchive& archive) {
        // The flag lets the server tell "no user" from user 0. An empty optional writes hasUserId
        // false with userId 0, while userId 7 writes true and 7.
        archive(cereal::make_nvp("hasUserId", bool(userId)));
        archive(cereal::make_nvp("userId", userId ? *userId : 0));
    });
    return call<std::shared_ptr<common::DataSet>>(
        QStringLiteral("getDataForEditVisitorDialog"), body,
        [](cereal::JSONInputArchive& archive) { return ClientServiceJson::readDataSet(archive, "dataSet"); });
}

std::shared_ptr<common::IUsersAPIService::SaveFunction> RemoteUsersAPIService::saveDataForEditVisitorDialog(
    std::shared_ptr<common::DataSet> changes, std::experimental::optional<QByteArray> photo, bool sendWelcomeEmail,
    QString cardNumber, common::CallerContext, int companyId, bool publishCard, bool uploadImmediately,
    bool activateUser)
{
    // Written now, in the caller's thread: the save sends what the caller handed in (a
    // photo beyond the limit throws here, before any call).
    const ClientServiceJson::Writer body([&](cereal::JSONOutputArchive& archive) {
        ClientServiceJson::writeDataSet(archive, "changes", changes);
        // In the same way, hasPhoto separates "no photo" from an empty photo. Without a photo, an
        // empty byte array is still written under "photo".
        archive(cereal::make_nvp("hasPhoto", bool(photo)));
        ClientServiceJson::writeBytes(archive, "photo", photo ? *photo : QByteArray());
        archive(cereal::make_nvp("sendWelcomeEmail", sendWelcomeEmail));
        ClientServiceJson::writeString(archive, "cardNumber", cardNumber);
        archive(cereal::make_nvp("companyId", companyId));
        archive(cereal::make_nvp("publishCard", publishCard));
        archive(cereal::make_nvp("uploadImmediately", uploadImmediately));
        archive(cereal::make_nvp("activateUser", activateUser));
    });
    // saved and userIds are read independently, so a false saved still returns whatever ids the
    // server listed.
    return call<SaveResult>(QStringLiteral("saveDataForEditVisitorDialog"), body,
                            [](cereal::JSONInputArchive& archive) {
                                // The id list becomes a set, so repeated ids collapse: [3, 3, 5]
                                // gives {3, 5}.
                                const QList<int> ids = ClientServiceJson::readIds(archive, "userIds");
                                bool saved = false;
                                archive(cereal::make_nvp("saved", saved));
                                return SaveResult(QSet<int>(ids.begin(), ids.end()), saved);
                            });
}

} // namespace remote
} // namespace vantor
