// Other programs: starting the commands of a text, and reading one command's output. The
// verbs 3: and 4: reach these with the empty symbol as their left argument.
#pragma once

#include "core/k.h"

namespace w {

// Starts the commands of text, separated by ";", TAB or line feed. Each command's words
// (split at blanks, TABs and line feeds) are the program and its arguments, found on PATH
// and started directly: no shell reads the text, so quotes, redirections, pipes and "$"
// are ordinary characters of the words. With two or more commands, or one whose first word
// is "echo", each is waited for in turn; a single other command runs on beside the
// interpreter. A command that cannot start prints one line and the others still run.
// Returns nil.
[[nodiscard]] K run(cS text);

// Runs text through the command interpreter and returns its standard output as a general
// list of strings, one per line, without the line ends; nil when it cannot be started.
[[nodiscard]] K popen_charvec(cS text);

}  // namespace w
