// The console: reading lines, gathering multi-line input, showing results and errors, and
// the error suspension. Scripts are read through the same line routine.
#pragma once

#include <cstdio>

#include "core/k.h"
#include "io/linereader.h"
#include "parse/complete.h"

namespace w {

extern I fCmplt, fLoad, fln, scrLim, fError, fWksp;
extern I fConsole;   // lines are being read by the console or a script: errors may suspend
extern I fReported;  // the current error was shown, with its suspension, where it happened

// An error inside a function: show it and suspend with the function's frame as the scope of
// the lines typed, so its parameters and locals can be inspected.
void suspendInFunction(K* frame, K func);

[[noreturn]] void attend();
I line(FILE* f, S* a, I* n, PDA* p);
I lines(FILE* f);
I check();
void prompt(I n);
void oerr();
I appender(S* s, I* n, cS t, I k);
void resetLineState();  // clears what one line leaves behind: error text, flags, location texts

}  // namespace w
