// The break mode, read by the executor for a leading backslash and by the trace verb (in the
// printer, which shows its argument).
#pragma once

#include "core/k.h"

namespace w {

// "t" trace: a lone backslash shows its argument; "s" stop: a leading backslash returns;
// "n" none. Set once; nothing changes it at present.
extern cS fBreak;

}  // namespace w
