// Binary data files (.l): one value in the file form, written whole, mapped or copied back,
// appended to in place; raw vectors and binary records; native functions from shared libraries.
// The verbs 1: 2: 5: themselves are declared with the other verbs.
#pragma once

#include "core/k.h"

namespace w {

// Writes y as the data file named x (a symbol or string, ".l" added when missing): the file is
// built under a temporary name in the same directory and renamed over the old one, so a
// failure leaves any old file as it was. Flushes when dosync is set. Nil, or null.
[[nodiscard]] K _1d_write(K x, K y, I dosync);

// Appends the items of y to the list or vector stored in the data file x and returns the new
// count; creates the file (and returns nil) when there is none. A failed append leaves the file
// as it was. Flushes when dosync is set (5:); 3: with a file name does not.
[[nodiscard]] K _5d_(K x, K y, I dosync);

// The whole file named x (no ".l" added) as a vector of type t: -3, -2 or -1.
[[nodiscard]] K readVector(K x, I t);

}  // namespace w
