// The stack floor of each evaluating thread (see stack.h).
#include "core/stack.h"

#include <sys/resource.h>

#include <cstdint>

namespace w {

__thread const char* stackFloor __attribute__((tls_model("local-exec"))) = nullptr;

// What the deep paths may use between two checks, and what the C library and the printer need
// at the deepest point: kept free below the floor.
constexpr std::size_t STACK_RESERVE = std::size_t(1) << 20;

void markStack(std::size_t size) {
  auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  std::size_t usable = size > 2 * STACK_RESERVE ? size - STACK_RESERVE : size / 2;
  stackFloor = reinterpret_cast<const char*>(here > usable ? here - usable : 0);
}

std::size_t mainStackSize() {
  struct rlimit limit;
  constexpr std::size_t usual = std::size_t(8) << 20;
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return usual;
  return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace w
