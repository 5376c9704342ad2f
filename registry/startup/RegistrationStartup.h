#pragma once

// Library-load initialisation of the plug-in's serialization side.
//
// The source of this class includes every shared enumeration, so every load of
// the plug-in registers all of them, and it makes sure at load that cereal's
// process-wide polymorphic tables exist before first use.

namespace vexo {
namespace serialization {

class RegistrationStartup
{
public:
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
