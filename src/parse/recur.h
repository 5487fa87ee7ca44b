// The self-reference rewrite of a text before compiling.
#pragma once

#include "core/k.h"

namespace w {

[[nodiscard]] S recur(cS s);  // a new heap string, or null when no rewrite applies

}  // namespace w
