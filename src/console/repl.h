// The console: reading lines, gathering multi-line input, showing results and errors, and
// the error suspension. Scripts are read through the same line routine.
#pragma once

#include <cstdio>

#include "core/k.h"
#include "io/linereader.h"
#include "parse/complete.h"

namespace w {

extern I fCmplt;  // 1 while the text gathered so far is incomplete (awaits its next line)
extern I fLoad;   // a script is being loaded: an error ends it
extern I fln;     // the line being read is the first of its input: "#!" marks it a comment
extern I scrLim;  // nesting of scripts loading scripts, refused past 124
extern I fError;  // the \e setting: 0 show errors only, 1 also suspend, 2 exit on error
extern I fWksp;   // \w was typed: report memory after the next line
extern I fConsole;   // lines are being read by the console or a script: errors may suspend
extern I fReported;  // the current error was shown, with its suspension, where it happened

// An error inside a function: show it and suspend with the function's frame as the scope of
// the lines typed, so its parameters and locals can be inspected.
void suspendInFunction(K* frame, K func);

[[noreturn]] void attend();
I line(FILE* f, S* a, I* n, PDA* p);  // read, gather and run one line; negative at end of input
I lines(FILE* f);
I check();    // suspend as after an error, until a lone backslash
void prompt(I n);
void oerr();  // print the error line: the error text and " error"
I appender(S* s, I* n, cS t, I k);
void resetLineState();  // clears what one line leaves behind: error text, flags, location texts

}  // namespace w
