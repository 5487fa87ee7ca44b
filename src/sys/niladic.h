// The reserved niladic names (_a _d _h _m _n _t _T _v), evaluated when a reference to them
// is compiled.
#pragma once

#include "core/k.h"

namespace w {

[[nodiscard]] K niladic(C letter);  // the value of the name "_" followed by letter; null with an error

}  // namespace w
