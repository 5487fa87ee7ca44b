// The scanner: marks every character of a text with its token class (negative on a token's
// first character), compacts the text down to its tokens and turns literal tokens into values.
#pragma once

#include "core/k.h"

namespace w {

// Token classes. A mark -c opens a token of class c and +c continues it.
enum mark_members : I {
  MARK_UNMARKED,     // not yet claimed
  MARK_IGNORE,       // white space and comments; dropped by compact
  MARK_BRACKET,      // an outermost [ ... ] span
  MARK_END,          // ; or newline
  MARK_PAREN,        // an outermost ( ... ) span
  MARK_BRACE,        // an outermost { ... } span
  MARK_QUOTE,        // a string literal, both quotes included
  MARK_SYMBOL,       // a symbol literal
  MARK_NAME,         // a name
  MARK_NUMBER,       // a number literal, with the white space after it
  MARK_VERB,         // a verb
  MARK_ADVERB,       // an adverb
  MARK_CONDITIONAL,  // the head of a control form: ":" "if" "do" "while" before "["
  MARK_COUNT
};

inline I markClass(I mark) { return mark < 0 ? -mark : mark; }

// Marks every character of s[0..n) into m (n+1 entries, zeroed by the caller). 0 on success;
// -1 with the error set ("parse", "wsfull") otherwise.
I mark(cS s, I n, I* m);

// Removes the characters marked 0 or ±1 from s and m together (in place); returns the new
// length. s[length] becomes NUL and m[length] 0, so both need room for n+1 entries.
I compact(S s, I* m, I n);

// Length of the token that starts at k (its mark is negative) in the marks.
I tokenLength(const I* m, I n, I k);

// The literal starting at k: a run of adjacent number tokens (one atom or vector), a run of
// symbol tokens, or one string token. *used receives the number of characters consumed;
// null with the error set on failure ("domain" for a rejected number, "wsfull").
[[nodiscard]] K numberRun(cS s, const I* m, I n, I k, I* used);
[[nodiscard]] K symbolRun(cS s, const I* m, I n, I k, I* used);
[[nodiscard]] K stringLiteral(cS s, I len);  // s at the opening quote; len counts both quotes

// Unescapes n characters of string-literal text into out (null: only count); returns the
// unescaped length, never more than n.
I unescaped_fill(S out, cS in, I n);

}  // namespace w
