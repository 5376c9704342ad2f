// libFuzzer target: one input as one remote call of the card dialog's host services,
// through the host server's dispatchers (fuzz/ClientServiceRequests.h).
#include "fuzz/ClientServiceRequests.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    vexo::serialization::fuzz::clientServiceRequest(std::string(reinterpret_cast<char const*>(data), size));
    return 0;
}
