// CountingAllocator.h - replaces the global allocation functions of one
// benchmark program so that it can read how many bytes are live, the peak
// since the last reset and how many allocations were made.
//
// Include it from exactly one translation unit of the program. Every block
// carries a 16-byte header with its size; the counters are plain globals
// (the benchmarks run on one thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zr::bench {

struct AllocStats {
  std::int64_t live = 0;
  std::int64_t peak = 0;
  std::int64_t count = 0;
};

inline AllocStats g_alloc;

// Starts a new peak from what is live now.
inline void ResetPeak() { g_alloc.peak = g_alloc.live; }

namespace detail {
constexpr std::size_t kHeader = 16;

inline void* Allocate(std::size_t n) {
  void* p = std::malloc(n + kHeader);
  if (p == nullptr) throw std::bad_alloc();
  std::memcpy(p, &n, sizeof n);
  g_alloc.live += static_cast<std::int64_t>(n);
  if (g_alloc.live > g_alloc.peak) g_alloc.peak = g_alloc.live;
  ++g_alloc.count;
  return static_cast<char*>(p) + kHeader;
}

inline void Release(void* p) {
  if (p == nullptr) return;
  char* base = static_cast<char*>(p) - kHeader;
  std::size_t n;
  std::memcpy(&n, base, sizeof n);
  g_alloc.live -= static_cast<std::int64_t>(n);
  std::free(base);
}
}  // namespace detail

}  // namespace zr::bench

void* operator new(std::size_t n) { return zr::bench::detail::Allocate(n); }
void* operator new[](std::size_t n) { return zr::bench::detail::Allocate(n); }
void operator delete(void* p) noexcept { zr::bench::detail::Release(p); }
void operator delete[](void* p) noexcept { zr::bench::detail::Release(p); }
void operator delete(void* p, std::size_t) noexcept { zr::bench::detail::Release(p); }
void operator delete[](void* p, std::size_t) noexcept { zr::bench::detail::Release(p); }
