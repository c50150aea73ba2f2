// CountingAllocator.h - replaces the global operator new and delete of one
// benchmark program with versions that count allocations and live bytes.
// Include it in exactly one translation unit of the program.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace zr::bench {

struct AllocationCounts {
  std::atomic<long long> allocations{0};
  std::atomic<long long> liveBytes{0};
  std::atomic<long long> peakBytes{0};

  // The peak starts again from the bytes live now.
  void ResetPeak() { peakBytes.store(liveBytes.load()); }
};

inline AllocationCounts gAllocations;

inline void* CountedAllocate(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (!p) throw std::bad_alloc();
  gAllocations.allocations.fetch_add(1, std::memory_order_relaxed);
  const long long live = gAllocations.liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)),
                                                          std::memory_order_relaxed) +
                         static_cast<long long>(malloc_usable_size(p));
  long long peak = gAllocations.peakBytes.load(std::memory_order_relaxed);
  while (live > peak && !gAllocations.peakBytes.compare_exchange_weak(peak, live)) {
  }
  return p;
}

inline void CountedFree(void* p) {
  if (!p) return;
  gAllocations.liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace zr::bench

void* operator new(std::size_t n) { return zr::bench::CountedAllocate(n); }
void* operator new[](std::size_t n) { return zr::bench::CountedAllocate(n); }
void operator delete(void* p) noexcept { zr::bench::CountedFree(p); }
void operator delete[](void* p) noexcept { zr::bench::CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { zr::bench::CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { zr::bench::CountedFree(p); }
