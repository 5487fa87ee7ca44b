// Dyadic ? in its three meanings: the first position of a value in a list, random draws and
// deals, and the secant-method equation solver (what is declared with the other verbs).
#pragma once

#include "core/k.h"

namespace w {

// The integer atom index of the first item of a equal to b, or the count of a; "domain" for an
// atom a. Floats compare tolerantly, integers and floats with each other by value.
[[nodiscard]] K find(K a, K b);

// n?m for an integer atom a and an integer or float atom b: draws with repetition, or a deal
// of distinct values when a is negative. "int", "domain" or "length" otherwise.
[[nodiscard]] K qrand(K a, K b);

// a?/:b for every item of b at once: an integer vector, hashing a when it is long. Null without
// an error when the operands are not a typed vector a and a vector b of the same kind.
[[nodiscard]] K findEach(K a, K b);

// Triadic ?: for each number of y, a root x of f(x) = y by the secant method, started near the
// matching number of z (near 1 when z is null). f is applied through @, by the evaluator.
[[nodiscard]] K what_triadic(K f, K y, K z);

}  // namespace w
