// libFuzzer target: one input through the envelope readers (fuzz/JsonReaders.h).
#include "fuzz/JsonReaders.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    vexo::serialization::fuzz::readEnvelope(std::string(reinterpret_cast<char const*>(data), size));
    return 0;
}
