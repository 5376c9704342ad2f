#pragma once

#include "host/core/api/AuthorizatorBase.h"

namespace vantor {
namespace common {

// Who may call the host's client services over the server: administrators whose
// group holds the card-publishing right (the card-publishing page or the guest
// settings page) for reading to read, for writing to change; the upload queue asks
// for the upload page's right, and a save that queues its users for upload needs that
// right too. Photos and files are read with the publishing right for reading.
class ClientServicesAuthorizator : public AuthorizatorBase
{
public:
    explicit ClientServicesAuthorizator(std::shared_ptr<IEntityService> entityService);
    ~ClientServicesAuthorizator() override;

    bool publishing(CallerContext const& context, db::AdminPrivilegeAccessLevel level) const;
    bool upload(CallerContext const& context, db::AdminPrivilegeAccessLevel level) const;

    bool getDataForEditVisitorDialog(CallerContext const& context) const;
    bool saveDataForEditVisitorDialog(CallerContext const& context, bool uploadImmediately) const;
};

} // namespace common
} // namespace vantor
