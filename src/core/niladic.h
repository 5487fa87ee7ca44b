// The reserved niladic names (_a _d _h _m _n _t _T _v), evaluated when a reference to them
// is compiled. Their values describe the process (arguments, directory, host, clock), so they
// are core, where the compiler can reach them.
#pragma once

#include "core/k.h"

namespace w {

constexpr I k_epoch_offset = -2051222400;  // add to seconds since 1970 to get the language's time

[[nodiscard]] K niladic(C letter);  // the value of the name "_" followed by letter; null with an error

}  // namespace w
