/*
 * Gives a subject a new authorizator only when the subject implements the typed contract interface
 * and the registrar is still alive. The authorizator is built on the registrar's entity service,
 * and any failed check returns false without touching the subject.
 */
#include "plugin/AuthorizatorFactory.h"

#include "common/SelvaranAPIServiceAuthorizator.h"
#include "host/core/api/AuthorizatorRegistrar.h"
#include "host/core/api/IAuthorizationSubject.h"

namespace vantor {
namespace plugins {

AuthorizatorFactory::AuthorizatorFactory(std::weak_ptr<common::AuthorizatorRegistrar> registrar)
    : registrar_(std::move(registrar))
{
}

bool AuthorizatorFactory::operator()(common::IAuthorizationSubject* subject) const
{
    if (!subject)
        return false;
    using Subject = common::ITypedAuthorizationSubject<common::ISelvaranAPIServiceAuthorizator>;
    // A subject of any other contract casts to null here and is declined, so the factory can be
    // offered every subject the registrar enrols.
    auto* typed = dynamic_cast<Subject*>(subject);
    if (!typed)
        return false;
    const std::shared_ptr<common::AuthorizatorRegistrar> registrar = registrar_.lock();
    if (!registrar)
        return false;
    typed->setAuthorizator(std::make_shared<common::SelvaranAPIServiceAuthorizator>(registrar->entityService));
    return true;
}

} // namespace plugins
} // namespace vantor
