// libFuzzer target: one input as the bytes a connection of the host server received,
// through the event loop's readers and a stock library server (fuzz/ServerReaders.h).
#include "fuzz/ServerReaders.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    const std::string fault =
        vantor::server::fuzz::readRequest(std::string(reinterpret_cast<char const*>(data), size));
    if (!fault.empty()) {
        std::fprintf(stderr, "server readers: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
