#pragma once

#include <cstddef>
#include <string>

namespace vantor {
namespace testing {

// What a TLS client sends first, as a test writes it to a connection by hand.
class ClientHellos
{
public:
    // The first flight of a TLS client: one record holding its ClientHello.
    static std::string first();
    // The same ClientHello cut into records of at most piece bytes each.
    static std::string inRecordsOf(std::string const& hello, std::size_t piece);
};

} // namespace testing
} // namespace vantor
