#pragma once

namespace vantor {
namespace backend {

// The context of one backend call: opened before a request's work and closed on
// every way out of it. Contexts nest per thread.
class InvocationContext
{
public:
    static void CreateContext();
    static void DisposeContext();
    // How many contexts the calling thread has open.
    static int depth();

    // Opens a context for the scope and closes it on every way out.
    class Scope
    {
    public:
        Scope() { CreateContext(); }
        ~Scope() { DisposeContext(); }
        Scope(Scope const&) = delete;
        Scope& operator=(Scope const&) = delete;
    };
};

} // namespace backend
} // namespace vantor
