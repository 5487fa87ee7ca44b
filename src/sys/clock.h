// Clock readers on the language's own epoch, 2035-01-01 00:00:00 UTC.
#pragma once

#include "core/k.h"

namespace w {

constexpr I k_epoch_offset = -2051222400;  // add to seconds since 1970 to get the language's time

[[nodiscard]] K _dot_t();  // float seconds since the epoch, with microseconds

}  // namespace w
