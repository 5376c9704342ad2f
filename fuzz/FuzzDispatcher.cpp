// libFuzzer target: one input as one remote call of the plug-in's service, through the
// dispatcher (fuzz/DispatcherRequests.h).
#include "fuzz/DispatcherRequests.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    vexo::serialization::fuzz::dispatchRequest(std::string(reinterpret_cast<char const*>(data), size));
    return 0;
}
