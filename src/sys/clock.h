// The clock on the language's own epoch, 2035-01-01 00:00:00 UTC; the calendar functions beside
// it are reserved functions, declared with the others in verbs/verbs.h.
#pragma once

#include "core/k.h"
#include "core/niladic.h"  // k_epoch_offset

namespace w {

[[nodiscard]] K _dot_t();  // float seconds since the epoch, with microseconds

}  // namespace w
