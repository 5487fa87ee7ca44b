// The reserved niladic names (_a _d _h _m _n _t _T _v). Their values describe the process
// (arguments, directory, host, clock), so they are core, where the compiler can reach them.
// Those fixed for the life of the process are taken when a reference is compiled; the clocks
// and the host name are read each time the reference is evaluated.
#pragma once

#include "core/k.h"

namespace w {

constexpr I k_epoch_offset = -2051222400;  // add to seconds since 1970 to get the language's time

[[nodiscard]] K niladic(
    C letter);  // the value of the name "_" followed by letter; null with an error

// The reader of a name whose value changes while the process runs (_t _T _h), called with no
// arguments each time the name is evaluated; null for a name fixed once compiled.
using NiladicReader = K (*)();
NiladicReader niladicReader(C letter);

}  // namespace w
