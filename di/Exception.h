#pragma once

#include <stdexcept>
#include <string>

namespace ioc {

// Root of every error the container raises. Nothing inside the container
// catches these: they reach whoever made the request or ran the module.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

} // namespace ioc
