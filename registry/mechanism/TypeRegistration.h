#pragma once

// One self-registration mechanism for every shared type: enumerations (in
// EnumSerializers), records and host database types (in DTOSerializers).
//
// A registration is an empty class whose default constructor assigns the four
// JSON handlers of one type under the type's fully qualified name, plus one
// inline instance of it defined in the header. Every source that includes the
// header constructs the instance in its static initialiser, guarded by the
// instance's one-byte guard, so the registration runs once per load of the
// library, before anything of the library can be called.
//
// Usage, at global scope, after the type and its Q_DECLARE_METATYPE:
//
//   VEXO_SERIALIZATION_REGISTER(EnumSerializers, EnumHandlers, vantor, common, DatabaseType)
//     -> class vexo::serialization::details::__vantor_common_DatabaseType_reg,
//        its instance ..._reg_instance, key "vantor::common::DatabaseType"
//
//   VEXO_SERIALIZATION_REGISTER_NESTED(DTOSerializers, EntityHandlers, vantor, db,
//                                      ActivityCodeArrayForCompany, Data)
//     -> class ::__vantor_db_ActivityCodeArrayForCompany_Data_reg (global namespace),
//        its instance, key "vantor::db::ActivityCodeArrayForCompany::Data"
//
// The registry argument is a class with the four static maps `serializers`,
// `deserializers`, `qserializers` and `qdeserializers`, named from namespace
// vexo::serialization. The handler-set argument is a class template of
// vexo::serialization::details; HandlerSet<Type> must provide the four static functions
//   write (JSONOutputArchive&, void const*, OptionalName)     kind 1
//   read  (JSONInputArchive&,  void*, OptionalName)           kind 2
//   qwrite(JSONOutputArchive&, QVariant const&, OptionalName) kind 3
//   qread (JSONInputArchive&,  QVariant&, OptionalName)       kind 4

#include "host/core/serialization/DTOSerializers.h"
#include "host/core/serialization/EnumSerializers.h"
#include "host/core/serialization/SerializerTypes.h"

#include <QMetaType>

#include <string>

// Registration classes, instances and their guards belong to the library that
// defines them: another library of the process that includes the same header has
// its own instance and guard (and registers again, replacing the entries).
#if defined(__GNUC__) || defined(__clang__)
#define VEXO_REGISTRATION_LOCAL __attribute__((visibility("hidden")))
#else
#define VEXO_REGISTRATION_LOCAL
#endif

namespace vexo {
namespace serialization {
namespace details {

// Assigns the four handlers of HandlerSet<T> under `key` in the four maps of
// Registry, in the order kind 1, 2, 3, 4. A key already present gets all four
// replaced (the last registration wins); the replaced handlers are destroyed.
//
// When T is declared as a Qt metatype, the metatype is registered with Qt here,
// at registration, and not on the first use of a variant handler: the variant
// codec finds handlers by the Qt type name of a variant, so a type that Qt does
// not know yet could not be found or read in a fresh process.
template <typename Registry, typename Handlers, typename T>
void registerTypeHandlers(const char* name)
{
    const std::string key(name);
    Registry::serializers[key] = &Handlers::write;
    Registry::deserializers[key] = &Handlers::read;
    Registry::qserializers[key] = &Handlers::qwrite;
    Registry::qdeserializers[key] = &Handlers::qread;
    if constexpr (QMetaTypeId2<T>::Defined)
        qMetaTypeId<T>();
}

} // namespace details
} // namespace serialization
} // namespace vexo

#define VEXO_SERIALIZATION_REGISTRATION_BODY(CLASS, REGISTRY, HANDLERS, TYPE, KEY)                 \
    class VEXO_REGISTRATION_LOCAL CLASS                                                            \
    {                                                                                              \
    public:                                                                                        \
        CLASS()                                                                                    \
        {                                                                                          \
            ::vexo::serialization::details::registerTypeHandlers<                                  \
                ::vexo::serialization::REGISTRY,                                                   \
                ::vexo::serialization::details::HANDLERS<TYPE>, TYPE>(KEY);                        \
        }                                                                                          \
    };                                                                                             \
    VEXO_REGISTRATION_LOCAL inline CLASS CLASS##_instance;

// A type NS1::NS2::NAME: registration in namespace vexo::serialization::details.
#define VEXO_SERIALIZATION_REGISTER(REGISTRY, HANDLERS, NS1, NS2, NAME)                            \
    namespace vexo {                                                                               \
    namespace serialization {                                                                      \
    namespace details {                                                                            \
    VEXO_SERIALIZATION_REGISTRATION_BODY(__##NS1##_##NS2##_##NAME##_reg, REGISTRY, HANDLERS,       \
                                         ::NS1::NS2::NAME, #NS1 "::" #NS2 "::" #NAME)              \
    }                                                                                              \
    }                                                                                              \
    }

// A type NS1::NS2::OUTER::INNER nested in a class: registration in the global namespace.
#define VEXO_SERIALIZATION_REGISTER_NESTED(REGISTRY, HANDLERS, NS1, NS2, OUTER, INNER)             \
    VEXO_SERIALIZATION_REGISTRATION_BODY(__##NS1##_##NS2##_##OUTER##_##INNER##_reg, REGISTRY,      \
                                         HANDLERS, ::NS1::NS2::OUTER::INNER,                       \
                                         #NS1 "::" #NS2 "::" #OUTER "::" #INNER)
