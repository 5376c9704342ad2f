#pragma once

#include "di/Exception.h"

namespace ioc {

// A clause chain stopped before its terminal step ("to" or "toProvider").
class PartialBindingException : public Exception {
public:
    PartialBindingException() : Exception("Binding is incomplete.") {}
};

// The same error for the key type D of the abandoned chain's last clause.
template <class D>
class PartialBindingExceptionFor : public PartialBindingException {
public:
    PartialBindingExceptionFor() = default;
};

} // namespace ioc
