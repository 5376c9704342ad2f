#pragma once

#include "common/ISelvaranAPIServiceAuthorizator.h"
#include "host/core/api/AuthorizatorBase.h"

#include <memory>

namespace vantor {
namespace common {

class IEntityService;

// The authorizator of the contract. The configuration needs the users-and-departments
// page privilege: Read (1) to read it or synchronise, Write (2) to save it or run a
// health check. Worker data (posted by the HFEs over the host's HTTP server) needs a
// valid caller context: a token the host issued and that has not expired.
class SelvaranAPIServiceAuthorizator : public AuthorizatorBase, public ISelvaranAPIServiceAuthorizator
{
public:
    explicit SelvaranAPIServiceAuthorizator(std::shared_ptr<IEntityService> entityService);
    ~SelvaranAPIServiceAuthorizator() override;

    bool getConfig(CallerContext context) override;
    bool synchronizeDataWithHfes(CallerContext context) override;
    bool saveConfig(CallerContext context, UserDataResponse dataSetAndIgnoreError) override;
    bool doHfeHealthCheck(CallerContext context, int hfeId) override;
    bool WorkerDataProxy(CallerContext context, QList<backend::SelvaranWorkerData> data) override;

private:
    bool requirePagePrivilege(CallerContext const& context, db::AdminPrivilegeAccessLevel level) const;
};

} // namespace common
} // namespace vantor
