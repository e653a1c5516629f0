// Heap in use and its peak, counted at every allocation of the benchmark
// program that includes this header. Included by one file of a program: it
// replaces the program's global operator new and delete.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench {

inline std::atomic<std::size_t> s_heapInUse{0};
inline std::atomic<std::size_t> s_heapPeak{0};

inline std::size_t heapInUse() { return s_heapInUse.load(); }
inline std::size_t heapPeak() { return s_heapPeak.load(); }
// The peak starts again from what is in use now.
inline void resetHeapPeak() { s_heapPeak = s_heapInUse.load(); }

inline void* countedAllocation(std::size_t size) {
    void* block = std::malloc(size + sizeof(std::max_align_t));
    if (!block) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    const std::size_t now = s_heapInUse += size;
    std::size_t peak = s_heapPeak.load();
    while (now > peak && !s_heapPeak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(block) + sizeof(std::max_align_t);
}

inline void countedRelease(void* pointer) {
    if (!pointer) return;
    void* block = static_cast<char*>(pointer) - sizeof(std::max_align_t);
    s_heapInUse -= *static_cast<std::size_t*>(block);
    std::free(block);
}

}  // namespace bench

void* operator new(std::size_t size) { return bench::countedAllocation(size); }
void* operator new[](std::size_t size) { return bench::countedAllocation(size); }
void operator delete(void* pointer) noexcept { bench::countedRelease(pointer); }
void operator delete[](void* pointer) noexcept { bench::countedRelease(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { bench::countedRelease(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { bench::countedRelease(pointer); }
