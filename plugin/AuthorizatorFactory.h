#pragma once

#include <memory>

namespace vantor {
namespace common {
class AuthorizatorRegistrar;
class IAuthorizationSubject;
} // namespace common

namespace plugins {

// The factory the plug-in registers with the host's authorizator registrar: it gives
// every authorization subject of the contract (the dispatcher, the in-process proxy)
// an authorizator of its own and declines every other subject.
//
// The registrar stores the factory, so the factory holds the registrar only weakly
// (a strong reference would keep both alive for ever); once the registrar is gone it
// declines every subject.
class AuthorizatorFactory
{
public:
    explicit AuthorizatorFactory(std::weak_ptr<common::AuthorizatorRegistrar> registrar);

    // True when it set a new authorizator on the subject.
    bool operator()(common::IAuthorizationSubject* subject) const;

private:
    std::weak_ptr<common::AuthorizatorRegistrar> registrar_;
};

} // namespace plugins
} // namespace vantor
