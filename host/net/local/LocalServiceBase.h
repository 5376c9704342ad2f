#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace vexo {
namespace common {
class AsyncTaskService;
}
} // namespace vexo

namespace vantor {
namespace common {
class IEntityService;
class EntityCacheService;
} // namespace common

namespace local {

// Base of the in-process proxies of services: keeps the host services they forward
// with, and names the client signed in to this process (the caller of local calls).
class LocalServiceBase : public QObject
{
    Q_OBJECT

public:
    LocalServiceBase(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                     std::shared_ptr<common::IEntityService> entityService,
                     std::shared_ptr<common::EntityCacheService> entityCacheService, QString serviceName);
    ~LocalServiceBase() override;

    QString getServiceName() const { return serviceName_; }

    // The signed-in session of this process: its administrator's user name and the
    // company it acts for (-1: none). Signing out leaves no user (every check refuses).
    static void signIn(QString const& userName, int companyId = -1);
    static void signOut();
    static QString currentUserName();
    static int currentCompanyId();

protected:
    std::shared_ptr<vexo::common::AsyncTaskService> taskService_;
    std::shared_ptr<common::IEntityService> entityService_;
    std::shared_ptr<common::EntityCacheService> entityCacheService_;
    QString serviceName_;

private:
    // Read through currentUserName() / currentCompanyId(), which take the session lock.
    static QString _currentUserName;
    static int _currentCompanyId;
};

} // namespace local
} // namespace vantor
