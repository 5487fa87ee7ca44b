// The verb $ (format and cast) and the text-to-number conversions that the scanner, the cast
// and the record parsers share.
#pragma once

#include "core/k.h"

namespace w {

[[nodiscard]] K format(K a);           // monadic $: values to text
[[nodiscard]] K dollar(K a, K b);      // dyadic $: padding, decimals, casts

// Index 1-6 into NI/ni when the n characters at s are one of the special literals 0N -0I 0I
// 0n -0i 0i (blanks and tabs around, a leading minus, two leading minus signs cancel), else 0.
I parseNI(cS s, I n);

// Text to number, for a NUL-terminated s: "domain" and null when the text is not a number.
[[nodiscard]] K formKiCS(cS s);
[[nodiscard]] K formKfCS(cS s);

// The same conversions without allocating, over exactly n characters at s (no terminator
// needed, so the scanner can convert a token in place). *ok is set to 1, or to 0 when the
// text is not a number (the result is then 0 and no error is recorded).
// A special literal gives its NI/ni value; empty or blank text gives the null; an integer
// saturates at 0I/-0I; a float that reads as NaN (for example the text "nan") gives -0i.
// The number may have leading white space and must be followed by nothing, a blank or a tab.
I parseInt(cS s, I n, I* ok);
F parseFloat(cS s, I n, I* ok);

// The text of a symbol atom or of a character atom or vector (its data, NUL-terminated);
// null for anything else. Borrowed: valid while x lives.
S CSK(K x);

}  // namespace w
