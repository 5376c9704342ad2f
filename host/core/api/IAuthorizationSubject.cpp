/*
 * Tracks the registrars a subject joined through weak links, so that its destructor removes it
 * from each one still alive.
 */
#include "host/core/api/IAuthorizationSubject.h"

#include "host/core/api/AuthorizatorRegistrar.h"

namespace vantor {
namespace common {

IAuthorizationSubject::IAuthorizationSubject() = default;

IAuthorizationSubject::~IAuthorizationSubject()
{
    QList<std::weak_ptr<AuthorizatorRegistrar>> registrars;
    {
        std::lock_guard<std::mutex> lock(enrolmentMutex_);
        // Emptied under the lock; removeSubject is then called with enrolmentMutex_ released.
        registrars.swap(registrars_);
    }
    for (auto const& weak : registrars)
        if (auto registrar = weak.lock())
            registrar->removeSubject(this);
}

void IAuthorizationSubject::enrolledWith(std::weak_ptr<AuthorizatorRegistrar> registrar)
{
    std::lock_guard<std::mutex> lock(enrolmentMutex_);
    registrars_ << std::move(registrar);
}

} // namespace common
} // namespace vantor
