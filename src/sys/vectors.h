// Helpers the reserved functions on vectors, time and text share.
#pragma once

#include "core/k.h"

namespace w {

// A value of the same nesting as x: every item that is not a general list, at any depth, is
// replaced by leaf(item, context) (x itself when x is not a list). Nesting costs no C stack.
// The first leaf that fails releases the partial result and fails the whole call with its error.
using Leaf = K (*)(K item, V context);
[[nodiscard]] K mapLeaves(K x, Leaf leaf, V context = nullptr);

}  // namespace w
