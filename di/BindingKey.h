#pragma once

#include "di/TypeId.h"

#include <set>
#include <string>
#include <utility>

namespace ioc {
namespace internal {

// (type identity of the key type Named<I, Tag>, dynamic name). Ordered by the
// type first, then by the name byte-wise, a shorter prefix first.
using BindingKey = std::pair<TypeId, std::string>;

// The keys whose cycle-check step is in progress on the chain being walked.
using Path = std::set<BindingKey>;

} // namespace internal
} // namespace ioc
