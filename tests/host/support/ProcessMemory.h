#pragma once

namespace vantor {
namespace testing {

// The memory of this test process, as the system counts it.
class ProcessMemory
{
public:
    // The most resident memory since the start, in KiB (VmHWM); -1 when unknown.
    static long peakResidentKiB();
};

} // namespace testing
} // namespace vantor
