// The definitions written in the language itself, installed at start-up.
#pragma once

#include "core/k.h"

namespace w {

void AddStd(const char* std);   // evaluate one definition, ignoring its result and errors
void installStandardLibrary();  // before the first line that may name something
void ensureStandardLibrary();   // now, if not yet made
// The words a script or expression was given after it, the library's `args`; consumes words.
void setScriptArguments(K words);

}  // namespace w
