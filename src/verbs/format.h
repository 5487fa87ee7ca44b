// The verb $ (format and cast), text to number for whole strings, and the number-to-text
// conversions that the printer shares.
#pragma once

#include "core/k.h"
#include "parse/numbers.h"

namespace w {

[[nodiscard]] K format(K a);       // monadic $: values to text
[[nodiscard]] K dollar(K a, K b);  // dyadic $: padding, decimals, casts

// Text to number, for a NUL-terminated s: "domain" and null when the text is not a number.
[[nodiscard]] K formKiCS(cS s);
[[nodiscard]] K formKfCS(cS s);

// Significant digits of a float in every text form (the console's \p, 1 to 17); 0 asks for
// the shortest text that reads back to the same float.
extern I PP;

// The raw conversions behind both the format verb and the printer. Each writes into buf
// (which must have FLOAT_TEXT_MAX bytes), adds no terminator and returns the length.
constexpr int FLOAT_TEXT_MAX = 64;
I formatInt(C* buf, I v);  // exactly "%lld"
// Exactly "%.*g" with precision PP (NaN and infinities as printf has them), or the shortest
// form when PP is 0.
I formatG(C* buf, F f);

// The text of a symbol atom or of a character atom or vector (its data, NUL-terminated);
// null for anything else. Borrowed: valid while x lives.
S CSK(K x);

}  // namespace w
