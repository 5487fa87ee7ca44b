// Line editing and history for a terminal, through libedit when the build has it.
#pragma once

#include "core/k.h"

namespace w {

bool lineEditing();                      // standard input and output are a terminal, editor available
I editLine(S* s, I* n, cS promptText);   // as getline_: the line with its newline, or -1 at end of input

}  // namespace w
