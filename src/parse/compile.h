// The compiler: text to a kind-0 unit whose code is one item per token, names bound to value
// slots at compile time and literals held as constants of the unit.
#pragma once

#include "core/k.h"

namespace w {

// Shows a name that a line uses undefined, when the compiler fails with "value"; the compiler
// itself prints nothing. The console installs it.
extern void (*undefinedNameReport)(cS name);

// Run, and cleared, before the first top-level text that may name something: definitions the
// session starts with are made only when a line could see them.
extern void (*beforeNamedLine)();
bool namesNothing(cS s, I n);  // digits, blanks and verbs only

[[nodiscard]] K wd(cS s, int n);  // compile a top-level text of length n in the current directory
// Compile with names resolved in *dict; func is the lambda whose body this is, or null.
[[nodiscard]] K wd_(cS s, int n, K* dict, K func);

}  // namespace w
