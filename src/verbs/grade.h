// Grading: the stable permutations behind monadic < and >, and KC, the total order of all
// values that general lists are graded by. grade_up and grade_down are declared in verbs.h.
#pragma once

#include "core/k.h"

namespace w {

enum Direction : I { UP = 0, DOWN = 1 };

// The permutation that sorts x ascending (r = UP) or descending (r = DOWN), an integer vector;
// equal items keep their order in both directions. "rank" for atoms and dictionaries.
[[nodiscard]] K grade_updown(K x, I r);

// -1, 0 or 1. Types order by their signed code; strings by unsigned bytes with a proper prefix
// first; other values of one type shorter first, then item by item (floats tolerantly).
// Dictionaries, nil and functions of equal count compare equal. Never fails.
I KC(K a, K b);

}  // namespace w
