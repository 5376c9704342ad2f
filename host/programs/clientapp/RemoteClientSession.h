#pragma once

#include "host/client/framework/IClientSession.h"
#include "host/client/ui/DirectoryListing.h"

#include <QHash>

#include <memory>
#include <mutex>

namespace vantor {
namespace common {
class ServerControlService;
}

namespace host {

// The signed-in administrator of a remote client: privileges and the users and
// departments come from the host's server, asked with the session's token. A
// privilege's level is asked once per session; a server that cannot answer grants
// nothing.
class RemoteClientSession : public client::IClientSession
{
public:
    explicit RemoteClientSession(std::shared_ptr<common::ServerControlService> serverControlService);
    ~RemoteClientSession() override;

    QString userName() const override;
    int companyId() const override;
    bool hasPrivilege(common::Privilege const& privilege, int accessLevel) const override;

    // Throws std::runtime_error with the reason when the server does not answer
    // with a listing.
    client::DirectoryListing directory() const;

private:
    QByteArray post(QString const& path, QByteArray const& body) const;

    std::shared_ptr<common::ServerControlService> serverControlService_;
    mutable std::mutex mutex_;
    mutable QHash<QString, int> levels_;
};

} // namespace host
} // namespace vantor
