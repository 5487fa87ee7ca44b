// The compiler: text to a kind-0 unit whose code is one item per token, names bound to value
// slots at compile time and literals held as constants of the unit.
#pragma once

#include "core/k.h"

namespace w {

extern I fll;             // compacted length of the line's outermost text while it compiles, else 0 or -1
extern I fbr;             // set once a function literal has been compiled on this line
extern __thread I fdc;    // the statement compiling may assign the name being resolved
// Shows a name that a line uses undefined, when the compiler fails with "value"; the compiler
// itself prints nothing. The console installs it.
extern void (*undefinedNameReport)(cS name);
extern cS lineA, lineB;   // the text given to wd and the text compiled last, for error reports

// While a suspension inside a function is open, top-level lines can read names of its frame.
extern K* suspensionScope;
extern K suspensionFunction;

// Run, and cleared, before the first top-level text that may name something: definitions the
// session starts with are made only when a line could see them.
extern void (*beforeNamedLine)();
bool namesNothing(cS s, I n);  // digits, blanks and verbs only

[[nodiscard]] K wd(cS s, int n);  // compile a top-level text of length n in the current directory
// Compile with names resolved in *dict; func is the lambda whose body this is, or null.
[[nodiscard]] K wd_(cS s, int n, K* dict, K func);

}  // namespace w
