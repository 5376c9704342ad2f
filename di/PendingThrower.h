#pragma once

namespace ioc {
namespace internal {

// Constructs an E and throws it; never returns.
template <class E>
[[noreturn]] void pendingThrowFactory()
{
    throw E();
}

// The throw a binder keeps for an unfinished clause chain: armed by every
// intermediate clause step, cleared by the next step, raised by the next chain
// (or by the binder's owner after the last module).
class PendingThrower {
public:
    template <class E>
    void arm()
    {
        throwFunction_ = &pendingThrowFactory<E>;
    }

    void clear() { throwFunction_ = nullptr; }

    bool isPending() const { return throwFunction_ != nullptr; }

    // Empties the slot, then throws what was pending, if anything.
    void raisePending()
    {
        void (*pending)() = throwFunction_;
        throwFunction_ = nullptr;
        if (pending)
            pending();
    }

private:
    void (*throwFunction_)() = nullptr;
};

} // namespace internal
} // namespace ioc
