// Script files: name resolution against the working and home directories, and running a
// script's lines as if typed at the console.
#pragma once

#include "core/k.h"

namespace w {

[[nodiscard]] K filexist(cS s);    // the path that opened, as a string, or null
[[nodiscard]] S freadfp(cS name);  // the whole file as a heap string, or null after reporting
[[nodiscard]] K load(cS s);        // nil on success and when not found; null with an error

}  // namespace w
