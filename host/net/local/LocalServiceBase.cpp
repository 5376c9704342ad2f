/*
 * Keeps one process-wide signed-in session, a user name and company id shared by every local
 * proxy, next to the services each proxy forwards with.
 */
#include "host/net/local/LocalServiceBase.h"

#include <mutex>

namespace vantor {
namespace local {

namespace {
// A function-local static is built on its first use, so the lock exists before any static signIn
// or read takes it.
std::mutex& sessionMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

QString LocalServiceBase::_currentUserName;
int LocalServiceBase::_currentCompanyId = -1;

LocalServiceBase::LocalServiceBase(std::shared_ptr<vexo::common::AsyncTaskService> taskService,
                                   std::shared_ptr<common::IEntityService> entityService,
                                   std::shared_ptr<common::EntityCacheService> entityCacheService, QString serviceName)
    : QObject(nullptr)
    , taskService_(std::move(taskService))
    , entityService_(std::move(entityService))
    , entityCacheService_(std::move(entityCacheService))
    , serviceName_(std::move(serviceName))
{
}

LocalServiceBase::~LocalServiceBase() = default;

void LocalServiceBase::signIn(QString const& userName, int companyId)
{
    std::lock_guard<std::mutex> lock(sessionMutex());
    _currentUserName = userName;
    _currentCompanyId = companyId;
}

void LocalServiceBase::signOut()
{
    // Signing out is signing in with an empty name and company -1, under the same lock.
    signIn(QString(), -1);
}

QString LocalServiceBase::currentUserName()
{
    std::lock_guard<std::mutex> lock(sessionMutex());
    // The name is returned by value while the lock is held, so a reader never sees a name that
    // signIn is still writing.
    return _currentUserName;
}

int LocalServiceBase::currentCompanyId()
{
    std::lock_guard<std::mutex> lock(sessionMutex());
    return _currentCompanyId;
}

} // namespace local
} // namespace vantor
