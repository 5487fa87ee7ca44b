// The value printer: the console display of every value and the complete text form that the
// representation verb returns. Numbers become text as the format verb makes them (verbs/format.h).
#pragma once

#include "core/k.h"

namespace w {

// Prints a. u is the target: null for standard output (where nesting beyond 19 levels and
// items beyond the 501st of one list, vector or string show as "..."), otherwise a K*
// pointing at a character vector that receives the complete text. d is the nesting depth,
// x nonzero to begin with d spaces, vdep nonzero for an operand inside a derived verb
// (functions are then parenthesised), b nonzero for square brackets on a general list.
// Nesting depth costs no C stack.
void printAtDepth(V u, K a, I d, I x, I vdep, I b);

// Prints a at top level on standard output and a newline unless a is null or nil.
// Returns a itself (no new reference).
K show(K a);

// The single formatted-output primitive: u null writes to standard output, otherwise the text
// is appended to the character vector *u (K*). A failed append loses the text silently.
void splitprint(V u, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The complete text form of a as a new character vector ("wsfull" and null when it cannot grow).
[[nodiscard]] K repr(K a);

// 1 when the symbol name prints without quotes, else 0.
I simpleString(cS a);

// 1 when the "%.*g" text of f (precision PP) needs ".0" to read back as a float.
I needspt0(F f);

// Flushes standard output; false when it or any earlier write to it failed.
bool standardOutputWritten();

}  // namespace w
