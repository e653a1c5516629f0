// Physical memory and the process's address space.
#pragma once

#include <cstdint>

namespace tovik::platform {

struct MemoryStatus {
    std::uint64_t totalPhysicalBytes = 0;
    std::uint64_t availablePhysicalBytes = 0;
};

// Physical memory and the process's address space. Tests replace it.
class MemoryInfo {
public:
    virtual ~MemoryInfo();
    virtual MemoryStatus status();
    // Size in kilobytes of the largest free region of this process's address space.
    virtual std::uint64_t largestFreeRegionKb();
};
MemoryInfo& memoryInfo();
void setMemoryInfo(MemoryInfo* replacement);  // nullptr restores the system's

}  // namespace tovik::platform
