// Process start-up: global initialisation, the command line, the banner and the help text.
#pragma once

#include "core/k.h"
#include "core/process.h"

namespace w {

extern C khome[261];  // where scripts are also looked for: $WHOME/, else $HOME/w/

I kinit();            // once, before anything is evaluated
I args(int n, S* v);  // 0 when the main loop is to be entered; exits for one-shot options
void help();
void boilerplate();
void finally();

// The file named on the command line: itself if it exists, else with ".w" appended; a missing
// name prints "file error" and exits with status 1. Returns a heap string.
[[nodiscard]] S resolveArgument(cS name);

}  // namespace w
