// Heap sizing: percentages of physical memory turned into kilobytes, limits,
// the address-space cap and the -Xmx / -Xms options.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/TextReaders.h"
#include "config/Properties.h"
#include "platform/DecimalText.h"
#include "platform/Memory.h"

namespace tovik {
namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
// Kilobytes of the address space left free for the JVM's own needs when the
// heap is capped.
constexpr std::uint64_t kReservedKb = 204800;

std::int32_t percentOf(const std::wstring& value, bool available) {
    double percent = toDouble(value);
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    const platform::MemoryStatus status = platform::memoryInfo().status();
    const std::uint64_t kb = (available ? status.availablePhysicalBytes : status.totalPhysicalBytes) >> 10;
    const double product = static_cast<double>(kb) * percent / 100.0;
    // More than 2 TB of memory would not fit the 32-bit field: saturate.
    if (product >= static_cast<double>(kInt32Max)) return kInt32Max;
    return static_cast<std::int32_t>(product);
}

// A negative limit counts as not set: no limit above, none below. (Taken as
// it is, a negative upper limit would make the heap negative, and the cap
// below would read that as the largest heap.)
std::int32_t upperLimit(std::int32_t limit) { return limit < 0 ? kInt32Max : limit; }
std::int32_t lowerLimit(std::int32_t limit) { return limit < 0 ? 0 : limit; }

}  // namespace

void Properties::setMemoryMaxAvailablePercent(const std::wstring& value) { m_memoryMax = percentOf(value, true); }
void Properties::setMemoryMaxTotalPercent(const std::wstring& value) { m_memoryMax = percentOf(value, false); }
void Properties::setMemoryInitAvailablePercent(const std::wstring& value) { m_memoryInit = percentOf(value, true); }
void Properties::setMemoryInitTotalPercent(const std::wstring& value) { m_memoryInit = percentOf(value, false); }
void Properties::setMemoryMaxUpperLimit(const std::wstring& value) { m_memoryMaxUpperLimit = toInt32(value); }
void Properties::setMemoryMaxLowerLimit(const std::wstring& value) { m_memoryMaxLowerLimit = toInt32(value); }
void Properties::setMemoryInitUpperLimit(const std::wstring& value) { m_memoryInitUpperLimit = toInt32(value); }
void Properties::setMemoryInitLowerLimit(const std::wstring& value) { m_memoryInitLowerLimit = toInt32(value); }

void Properties::addHeapSizeOptions() {
    // The cap is computed in 64 bits: a 64-bit process has terabytes of free
    // address space, which must not wrap into a small number. A free region
    // smaller than the reserve gives no cap at all; the JVM then reports for
    // itself whether it can reserve its heap.
    std::uint64_t cap = static_cast<std::uint64_t>(kInt32Max);
    if (m_memoryCheckLimits) {
        const std::uint64_t largest = platform::memoryInfo().largestFreeRegionKb();
        cap = largest >= kReservedKb ? largest - kReservedKb : std::numeric_limits<std::uint64_t>::max();
    }

    std::int32_t t = std::min(std::max(m_memoryMax, lowerLimit(m_memoryMaxLowerLimit)), upperLimit(m_memoryMaxUpperLimit));
    if (static_cast<std::uint64_t>(t) >= cap)
        t = cap > static_cast<std::uint64_t>(kInt32Max) ? kInt32Max : static_cast<std::int32_t>(cap);
    m_memoryMax = t;
    if (m_memoryMax > 0) m_javaSystemProperties.push_back(L"-Xmx" + platform::decimalText(m_memoryMax) + L"k");

    const std::int32_t s = std::min({std::max(m_memoryInit, lowerLimit(m_memoryInitLowerLimit)),
                                     upperLimit(m_memoryInitUpperLimit), m_memoryMax});
    m_memoryInit = s;
    if (m_memoryInit > 0) m_javaSystemProperties.push_back(L"-Xms" + platform::decimalText(m_memoryInit) + L"k");
}

}  // namespace tovik
