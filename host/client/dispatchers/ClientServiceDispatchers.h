#pragma once

#include <QMap>
#include <QString>

#include <memory>

namespace vexo {
namespace common {
class AsyncTaskService;
}
} // namespace vexo

namespace vantor {
namespace common {
class IAuthenticationService;
class IEntityService;
class UsersAPIService;
} // namespace common
namespace backend {
class ICompanyAccessService;
}

namespace server {

class IDispatcher;

// The host server's dispatchers of the five host services the client's card dialog
// uses, by service name: "UsersAPIService" (the users API, so a plug-in's replaced
// methods run here as they do in process; sent change sets and data read for the
// caller pass the host's data sanitizer), "MonitorAPIService" (photos, as PNG bytes),
// "UploadFileService", "UploadAPIService" and "AdditionalAPIService", over the
// server's database. Every call acts as the session's caller: a caller context, user
// or company a body names is never taken.
class ClientServiceDispatchers
{
public:
    struct Services {
        std::shared_ptr<common::IEntityService> entityService;
        std::shared_ptr<vexo::common::AsyncTaskService> taskService;
        std::shared_ptr<common::UsersAPIService> usersService;
        std::shared_ptr<common::IAuthenticationService> authenticationService;
        std::shared_ptr<backend::ICompanyAccessService> companyAccessService;
    };

    // Throws std::invalid_argument when a service is missing.
    static QMap<QString, std::shared_ptr<IDispatcher>> create(Services const& services);
};

} // namespace server
} // namespace vantor
