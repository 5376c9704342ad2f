#pragma once

#include <QObject>

#include <typeindex>

namespace vexo {
namespace common {

// A host service. Owns its signal carrier (set by the implementation) and deletes it
// when destroyed.
class IService
{
public:
    virtual ~IService();

protected:
    void setMetaCarrier(QObject* carrier);
    QObject* metaCarrier() const { return carrier_; }

private:
    QObject* carrier_ = nullptr;
};

class IClientService : public IService
{
};

// A service typed by its interface I and its carrier class Meta.
template <typename I, typename Meta>
class ITypedClientService : public IClientService
{
public:
    ITypedClientService() = default;
    explicit ITypedClientService(Meta* meta) { setMeta(meta); }

    virtual std::type_index getServiceType() const { return std::type_index(typeid(I)); }
    virtual Meta* meta() const { return static_cast<Meta*>(metaCarrier()); }

protected:
    void setMeta(Meta* meta) { setMetaCarrier(meta); }
};

} // namespace common
} // namespace vexo
