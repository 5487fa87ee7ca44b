// The standard containers that evaluation uses throw when memory runs out, and nothing in the
// interpreter expects an exception. The entry points of evaluation run through guardMemory,
// which turns the throw into the error "wsfull"; what the abandoned frames held is lost.
#pragma once

#include <new>
#include <stdexcept>

#include "core/k.h"

namespace w {

template <typename Body>
[[nodiscard]] K guardMemory(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) { return kerr("wsfull"); } catch (const std::length_error&) {
    return kerr("wsfull");
  }
}

}  // namespace w
