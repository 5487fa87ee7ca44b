// Input completeness: a small automaton over six character classes plus a stack of expected
// closing brackets. The console feeds it line by line; the scanner runs it once with marks.
#pragma once

#include "core/k.h"
#include "parse/scanner.h"

namespace w {

// A parser stack. It lives in a 64-byte pool block; the characters are a heap buffer whose
// capacity is the smallest power of two above the depth (so it grows by doubling).
struct Pda {
  I i;  // position where the next check continues
  I s;  // automaton state after the last character examined
  I n;  // stack depth
  S c;  // expected closing characters, bottom first, NUL-terminated
};
using PDA = Pda*;  // the completeness automaton: bracket stack and state

[[nodiscard]] PDA newPDA();  // null with "wsfull"
void pdafree(PDA p);         // null is fine

I push(PDA p, C c);  // 0, or -1 with "wsfull" when the buffer cannot grow
C peek(PDA p);       // top, or 0 when empty
C pop(PDA p);        // removes and returns the top, or 0 when empty
C bottom(PDA p);     // first element, or 0 when empty

enum complete_result : I {
  COMPLETE_WSFULL = -1,
  COMPLETE_YES = 0,        // every bracket and string closed
  COMPLETE_OPEN = 1,       // a bracket or a string still open
  COMPLETE_UNMATCHED = 2,  // a closer that is not the innermost open bracket's
  COMPLETE_NEST = 3,       // nesting reached 100
};
constexpr I COMPLETE_MAX_DEPTH = 100;

// Examines a[0..n) from where *q stopped (a new stack is made in *q when it is null), keeping
// state and stack in *q for the next call. With marks, writes the scanner's marks for strings,
// comments and outermost bracket spans at every position examined.
I complete(cS a, I n, PDA* q, I* marks);

// Sets inside[i] for every position of a[0..n) that lies in a string literal (quotes included)
// or a comment, as the automaton reads them; clears it for program text.
void literalSpans(cS a, I n, char* inside);

// The stack depth, plus 1 inside a string; 0 for null.
I parsedepth(PDA p);

}  // namespace w
