// libFuzzer target: one input through the variant codec (fuzz/JsonReaders.h).
#include "fuzz/JsonReaders.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    vexo::serialization::fuzz::readVariant(std::string(reinterpret_cast<char const*>(data), size));
    return 0;
}
