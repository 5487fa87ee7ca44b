// The definitions written in the language itself, installed at start-up.
#pragma once

namespace w {

void AddStd(const char* std);  // evaluate one definition, ignoring its result and errors
void installStandardLibrary();  // before the first line that may name something
void ensureStandardLibrary();   // now, if not yet made

}  // namespace w
