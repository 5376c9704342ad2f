#pragma once

// Test types registered through the generic mechanism, with handler sets whose
// output tells which set ran, and a registry that counts its assignments.

#include <cereal/archives/json.hpp>

#include "registry/mechanism/TypeRegistration.h"

#include <QMetaType>

#include <map>
#include <string>

namespace mechtest {
namespace lib {
struct Widget
{
    int size = 0;
    struct Part
    {
        int id = 0;
    };
};
struct Gadget
{
};
} // namespace lib
} // namespace mechtest

Q_DECLARE_METATYPE(mechtest::lib::Widget)
Q_DECLARE_METATYPE(mechtest::lib::Widget::Part)

namespace vexo {
namespace serialization {

// A map that counts how often a slot is assigned.
template <typename Handler>
struct CountingMap
{
    std::map<std::string, Handler> entries;
    int assignments = 0;
    Handler& operator[](const std::string& key)
    {
        ++assignments;
        return entries[key];
    }
};

struct CountingRegistry
{
    static inline CountingMap<PointerSerializer> serializers;
    static inline CountingMap<PointerDeserializer> deserializers;
    static inline CountingMap<VariantSerializer> qserializers;
    static inline CountingMap<VariantDeserializer> qdeserializers;
};

namespace details {

// Writes and reads `marker` to show which handler set is stored.
template <typename T, int Marker>
struct MarkedHandlers
{
    static void write(cereal::JSONOutputArchive& ar, void const*, OptionalName) { ar(Marker * 10 + 1); }
    static void read(cereal::JSONInputArchive&, void* p, OptionalName) { *static_cast<int*>(p) = Marker * 10 + 2; }
    static void qwrite(cereal::JSONOutputArchive& ar, QVariant const&, OptionalName) { ar(Marker * 10 + 3); }
    static void qread(cereal::JSONInputArchive&, QVariant& v, OptionalName) { v = Marker * 10 + 4; }
};

template <typename T>
using FirstHandlers = MarkedHandlers<T, 1>;
template <typename T>
using SecondHandlers = MarkedHandlers<T, 2>;

} // namespace details
} // namespace serialization
} // namespace vexo
