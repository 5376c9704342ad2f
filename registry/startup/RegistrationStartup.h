#pragma once

// Library-load initialisation of the plug-in's serialization side.
//
// The source of this class includes every registration of the plug-in (shared
// enumerations, shared records, the contract's record, the wire records and the
// database column types), so every load of the plug-in registers all of them before
// this source's own initialisation runs. That initialisation makes sure that
// cereal's process-wide polymorphic tables exist before first use, and counts what
// the registries hold: a stray or a missing registration is reported at load.

namespace vexo {
namespace serialization {

class RegistrationStartup
{
public:
    // What the registries hold, by kind: the shared enumerations (EnumSerializers),
    // the data-transfer records and the database column types (keys in vantor::db),
    // both in DTOSerializers. A kind counts only when all four maps of its registry
    // hold the same number.
    struct Totals
    {
        int enumerations = 0;
        int records = 0;
        int databaseTypes = 0;
        bool operator==(Totals const& other) const
        {
            return enumerations == other.enumerations && records == other.records
                   && databaseTypes == other.databaseTypes;
        }
    };
    static constexpr Totals kExpectedTotals{47, 46, 123};

    // The totals now (-1 for a kind whose four maps disagree).
    static Totals registeredTotals();
    // The totals counted at load, after the plug-in's registrations; the load logs a
    // critical line when they differ from kExpectedTotals.
    static Totals totalsAtLoad();

    // Creates, if not yet there, cereal's polymorphic caster table and the
    // binding maps of the JSON archives. They are process-wide: cereal defines
    // them as function-local statics of StaticObject<T>, a template declared with
    // default visibility, and the toolchain emits those statics as unique global
    // symbols that the dynamic linker binds to one object for every library of
    // the process (the host stand-in and the plug-in share one set).
    // Returns the number of tables touched (three).
    static int ensurePolymorphicTables();

    // The addresses of the three tables as this library sees them; used to check
    // that every library of the process sees the same ones.
    static const void* casterTable();
    static const void* outputBindingMap();
    static const void* inputBindingMap();
};

} // namespace serialization
} // namespace vexo
