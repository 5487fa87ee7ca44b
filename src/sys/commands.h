// Other programs: starting the commands of a text, and reading one command's output. The
// verbs 3: and 4: reach these with the empty symbol as their left argument.
#pragma once

#include "core/k.h"

namespace w {

// Runs text through the command interpreter (/bin/sh -c, the text one argument). Text of two
// or more commands (separated by ";", TAB or line feed), or of one whose first word is
// "echo", is waited for; a single other command runs on beside the interpreter. Returns nil,
// or an error with the system's message when the command interpreter cannot be started.
[[nodiscard]] K run(cS text);

// Runs text through the command interpreter and returns its standard output as a general
// list of strings, one per line, without the line ends; nil when it cannot be started.
[[nodiscard]] K popen_charvec(cS text);

}  // namespace w
