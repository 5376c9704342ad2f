#pragma once

#include "di/Exception.h"

namespace ioc {

// A scoped binding was asked for its instance through an injector chain in which
// no injector stands for the binding's scope.
class OutOfScopeException : public Exception {
public:
    OutOfScopeException() : Exception("Out of dependency scope.") {}
};

} // namespace ioc
