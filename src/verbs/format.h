// The verb $ (format and cast), and text to number for whole strings.
#pragma once

#include "core/k.h"
#include "parse/numbers.h"

namespace w {

[[nodiscard]] K format(K a);           // monadic $: values to text
[[nodiscard]] K dollar(K a, K b);      // dyadic $: padding, decimals, casts

// Text to number, for a NUL-terminated s: "domain" and null when the text is not a number.
[[nodiscard]] K formKiCS(cS s);
[[nodiscard]] K formKfCS(cS s);

// The text of a symbol atom or of a character atom or vector (its data, NUL-terminated);
// null for anything else. Borrowed: valid while x lives.
S CSK(K x);

}  // namespace w
