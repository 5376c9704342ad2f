#pragma once

#include <QList>

#include <functional>
#include <memory>
#include <mutex>

namespace vantor {
namespace common {

class IAuthorizationSubject;
class IEntityService;

// Hands authorizators to the subjects that need one. Plug-ins register factories;
// subjects enrol; every enrolled subject is offered to the factories in their order
// of registration until one accepts it (answers true, having called the subject's
// setAuthorizator). A subject that no factory accepted yet is offered again to each
// factory registered later. Owned by a shared pointer.
class AuthorizatorRegistrar : public std::enable_shared_from_this<AuthorizatorRegistrar>
{
public:
    using FactoryMethod = std::function<bool(IAuthorizationSubject*)>;

    explicit AuthorizatorRegistrar(std::shared_ptr<IEntityService> entityService);
    ~AuthorizatorRegistrar();

    void registerFactoryMethod(FactoryMethod factory);
    // Null subjects are ignored. A subject leaves the registrar when destroyed.
    void addSubject(IAuthorizationSubject* subject);
    void removeSubject(IAuthorizationSubject* subject);
    // Whether a factory accepted the subject.
    bool isAuthorized(IAuthorizationSubject* subject) const;

    std::shared_ptr<IEntityService> getEntityService() const { return entityService; }

    // The entity service the authorizators are built on (factories read it).
    std::shared_ptr<IEntityService> const entityService;

private:
    struct Enrolment {
        IAuthorizationSubject* subject;
        bool accepted;
    };
    bool offer(IAuthorizationSubject* subject, QList<FactoryMethod> const& factories);

    mutable std::recursive_mutex mutex_;
    QList<FactoryMethod> factories_;
    QList<Enrolment> subjects_;
};

} // namespace common
} // namespace vantor
