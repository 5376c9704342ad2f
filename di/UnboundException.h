#pragma once

#include "di/Exception.h"

#include <string>
#include <utility>

namespace ioc {

// A request (or a dependency) names a key that the answering table does not bind.
// The text carries the dynamic name only; the key type is known from the class.
class UnboundException : public Exception {
public:
    explicit UnboundException(std::string name)
        : Exception("Request for unbound interface " + name + ".") {}
};

// The same error for one key type D, so a handler can tell keys apart.
template <class D>
class UnboundExceptionFor : public UnboundException {
public:
    explicit UnboundExceptionFor(std::string name) : UnboundException(std::move(name)) {}
};

} // namespace ioc
