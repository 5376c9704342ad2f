#pragma once

#include <QList>

#include <memory>
#include <mutex>

namespace vantor {
namespace common {

class AuthorizatorRegistrar;

// Something that holds an authorizator (a dispatcher, an in-process proxy). A subject
// enrolled with registrars leaves them when it is destroyed.
class IAuthorizationSubject
{
public:
    IAuthorizationSubject();
    virtual ~IAuthorizationSubject();

    IAuthorizationSubject(IAuthorizationSubject const&) = delete;
    IAuthorizationSubject& operator=(IAuthorizationSubject const&) = delete;

private:
    friend class AuthorizatorRegistrar;
    void enrolledWith(std::weak_ptr<AuthorizatorRegistrar> registrar);

    std::mutex enrolmentMutex_;
    QList<std::weak_ptr<AuthorizatorRegistrar>> registrars_;
};

// A subject that holds an authorizator of the interface A.
template <typename A>
class ITypedAuthorizationSubject : public IAuthorizationSubject
{
public:
    ~ITypedAuthorizationSubject() override = default;

    // Empty until one is set.
    virtual std::shared_ptr<A> getAuthorizator()
    {
        std::lock_guard<std::mutex> lock(authorizatorMutex_);
        return authorizator_;
    }

    virtual void setAuthorizator(std::shared_ptr<A> authorizator)
    {
        std::lock_guard<std::mutex> lock(authorizatorMutex_);
        authorizator_ = std::move(authorizator);
    }

private:
    std::mutex authorizatorMutex_;
    std::shared_ptr<A> authorizator_;
};

} // namespace common
} // namespace vantor
