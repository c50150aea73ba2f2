// LimiteMemoria.h - runs a check in a child process whose address space is
// limited, so that a read that asks for more memory than it may have fails
// there, as it would in a host short of memory.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <functional>

// The address sanitizer reserves far more address space than any such
// limit, so tests that rely on one are skipped under it.
#if defined(__SANITIZE_ADDRESS__)
#define ZR_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZR_TEST_ASAN 1
#endif
#endif

namespace zr::prueba {

// Meant as the statement of EXPECT_EXIT: limits this process to `nBytes` of
// address space and ends it with 0 when `check` holds, 1 when it does not,
// and 3 when the limit cannot be set.
[[noreturn]] inline void ComprobarConMemoriaLimitada(std::uint64_t nBytes, const std::function<bool()>& check) {
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(nBytes);
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
  std::_Exit(check() ? 0 : 1);
}

}  // namespace zr::prueba
