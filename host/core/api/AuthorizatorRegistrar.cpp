/*
 * Matches enrolled subjects with authorizator factories under one recursive mutex, so a factory
 * that calls back into the registrar on the same thread can lock it again. Each enrolment records
 * whether some factory accepted its subject. addSubject offers a new subject to all factories.
 * registerFactoryMethod offers only the new factory, and only to subjects not yet accepted.
 */
#include "host/core/api/AuthorizatorRegistrar.h"

#include "host/core/api/IAuthorizationSubject.h"

namespace vantor {
namespace common {

AuthorizatorRegistrar::AuthorizatorRegistrar(std::shared_ptr<IEntityService> entityService)
    : entityService(std::move(entityService))
{
}

AuthorizatorRegistrar::~AuthorizatorRegistrar() = default;

bool AuthorizatorRegistrar::offer(IAuthorizationSubject* subject, QList<FactoryMethod> const& factories)
{
    // Null factories are skipped. The first factory answering true ends the offer, so later ones
    // never see the subject.
    for (auto const& factory : factories)
        if (factory && factory(subject))
            return true;
    return false;
}

void AuthorizatorRegistrar::registerFactoryMethod(FactoryMethod factory)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    factories_ << factory;
    for (auto& enrolment : subjects_)
        if (!enrolment.accepted)
            enrolment.accepted = offer(enrolment.subject, {factory});
}

void AuthorizatorRegistrar::addSubject(IAuthorizationSubject* subject)
{
    if (!subject)
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto const& enrolment : subjects_)
        if (enrolment.subject == subject)
            return;
    // Stays empty when no shared pointer owns the registrar, because shared_from_this then throws.
    std::weak_ptr<AuthorizatorRegistrar> self;
    try {
        self = shared_from_this();
    } catch (std::bad_weak_ptr const&) {
        // Not shared: the subject cannot leave on its own; removeSubject must be called.
    }
    // The subject learns of the registrar before any factory is offered it.
    subject->enrolledWith(self);
    subjects_ << Enrolment{subject, offer(subject, factories_)};
}

void AuthorizatorRegistrar::removeSubject(IAuthorizationSubject* subject)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Walks backwards so that removing an entry does not skip the one after it.
    for (int i = subjects_.size() - 1; i >= 0; --i)
        if (subjects_[i].subject == subject)
            subjects_.removeAt(i);
}

bool AuthorizatorRegistrar::isAuthorized(IAuthorizationSubject* subject) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto const& enrolment : subjects_)
        if (enrolment.subject == subject)
            return enrolment.accepted;
    return false;
}

} // namespace common
} // namespace vantor
