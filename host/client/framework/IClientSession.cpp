/*
 * Keeps the process-wide current session in a static shared pointer behind a mutex, so current()
 * and setCurrent() may race from any thread. current() returns a copy, which keeps the session
 * alive after it is replaced.
 */
#include "host/client/framework/IClientSession.h"

#include <mutex>

namespace vantor {
namespace client {

namespace {

std::mutex& sessionMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<IClientSession>& sessionSlot()
{
    static std::shared_ptr<IClientSession> session;
    return session;
}

} // namespace

IClientSession::~IClientSession() = default;

std::shared_ptr<IClientSession> IClientSession::current()
{
    std::lock_guard<std::mutex> lock(sessionMutex());
    return sessionSlot();
}

void IClientSession::setCurrent(std::shared_ptr<IClientSession> session)
{
    std::lock_guard<std::mutex> lock(sessionMutex());
    sessionSlot() = std::move(session);
}

} // namespace client
} // namespace vantor
