#pragma once

#include "di/Exception.h"

namespace ioc {

// The cycle check met a key that is already on the path it is walking.
// The text is fixed (and, for historical reasons, reads like the unbound text
// without a name); callers and the host compare it as it is.
class CircularDependencyException : public Exception {
public:
    CircularDependencyException() : Exception("Request for unbound interface.") {}
};

// The same error for the key type D that closed the cycle.
template <class D>
class CircularDependencyExceptionFor : public CircularDependencyException {
public:
    CircularDependencyExceptionFor() = default;
};

} // namespace ioc
