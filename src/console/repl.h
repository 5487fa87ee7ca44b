// The console: reading lines, gathering multi-line input, showing results and errors, and
// the error suspension. Scripts are read through the same line routine.
#pragma once

#include <cstdio>

#include "core/k.h"
#include "io/linereader.h"
#include "parse/complete.h"

namespace w {

// The console's settings and the state of its input, process-wide: only the console's thread
// (the one evaluating lines and scripts) reads or changes them.
struct ConsoleState {
  I fCmplt = 0;    // 1 while the text gathered so far is incomplete (awaits its next line)
  I fLoad = 0;     // a script is being loaded: an error ends it
  I fln = 0;       // the line being read is the first of its input: "#!" marks it a comment
  I scrLim = 0;    // nesting of scripts loading scripts, refused past 124
  I fError = 1;    // the \e setting: 0 show errors only, 1 also suspend, 2 exit on error
  I fWksp = 0;     // \w was typed: report memory after the next line
  I fConsole = 0;  // lines are being read by the console or a script: errors may suspend
};
extern ConsoleState console;

// An error inside a function: show it and suspend with the function's frame as the scope of
// the lines typed, so its parameters and locals can be inspected.
void suspendInFunction(K* frame, K func);

[[noreturn]] void attend();
I line(FILE* f, S* a, I* n, PDA* p);  // read, gather and run one line; negative at end of input
I lines(FILE* f);
I check();  // suspend as after an error, until a lone backslash
void prompt(I n);
void oerr();             // print the error line: the error text and " error"
void oerrTo(FILE* out);  // the same, and the detail line, to out
// Where the line's error happened: the failing text with a caret under the primitive (and how
// many lines of the text come before the one shown, when it is the line's own). False when
// there is nothing to show but the gathered text, which it then prints.
bool errorLocation(FILE* out, cS gathered, I* linesBefore);
// Where an error inside a function happened: its body, or in a body of several lines the
// line holding the failing primitive, with the caret under it. The body is the function's
// own text, so the place is found however often the function has run before.
void functionLocation(FILE* out, K func);
I appender(S* s, I* n, cS t, I k);
// Console commands: a whole line of a backslash and a letter (\p 0, \e 1, ...), run at once.
// True when the line was one.
bool consoleCommand(cS text);
void resetLineState();  // clears what one line leaves behind: error text, flags, location texts

}  // namespace w
