// The one-shot options -e, -x and -f: the text runs and the process exits. An error that ends
// the run goes to standard error as the console would show it, with the script's file and line
// and the functions the failure passed through.
#pragma once

#include "core/k.h"

namespace w {

// The compiler's report of an undefined name: at the console at once; while a one-shot
// option runs, kept to go to standard error with the error it causes.
void reportUndefinedName(cS name);

// -e and -x: runs the expression, prints its value when asked, exits 0, or 1 after an error.
[[noreturn]] void runExpression(cS text, bool showValue);

// -f: runs the script's text one complete expression at a time, as a loaded script is run but
// showing no values and taking console commands (\p 0); exits 0 at its end or at a return at
// its top level, 1 after an error, which names the file and line. A first line starting with
// "#!" is skipped.
[[noreturn]] void runScript(cS file, cS text);

// True while one of the one-shot options runs.
bool oneShotRunning();

// A script included (_incl, use) while one runs: its lines run as those of -f, and an error
// in one ends the run as theirs would, naming this file and line, instead of suspending at a
// console that reads the run's standard input.
void runIncluded(cS file, cS text);

}  // namespace w
