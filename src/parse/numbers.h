// Text to number: the literal forms of integers and floats, read by the scanner, the cast and
// the record parsers alike, so that a number reads the same wherever it is written.
#pragma once

#include "core/k.h"

namespace w {

// Index 1-6 into NI/ni when the n characters at s are one of the special literals 0N -0I 0I
// 0n -0i 0i (blanks and tabs around, a leading minus, two leading minus signs cancel), else 0.
I parseNI(cS s, I n);

// Over exactly n characters at s (no terminator needed, so the scanner can convert a token in
// place), without allocating. *ok is set to 1, or to 0 when the text is not a number (the
// result is then 0 and no error is recorded).
// A special literal gives its NI/ni value; empty or blank text gives the null; an integer
// saturates at 0I/-0I; a float text that reads as NaN (for example "nan") is the null 0n.
// The number may have leading white space and must be followed by nothing, a blank or a tab.
I parseInt(cS s, I n, I* ok);
F parseFloat(cS s, I n, I* ok);

}  // namespace w
