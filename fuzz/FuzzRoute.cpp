// libFuzzer target: one input as one request to the worker-data route, as an HFE posts
// it (fuzz/DispatcherRequests.h).
#include "fuzz/DispatcherRequests.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    vexo::serialization::fuzz::routeRequest(std::string(reinterpret_cast<char const*>(data), size));
    return 0;
}
