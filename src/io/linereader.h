// The plain line reader shared by the console, scripts, text files and command output.
#pragma once

#include <cstdio>

#include "core/k.h"

namespace w {

// A fresh heap string in *s with the line and its delimiter; the length, or -1 at end of input.
I getline_(S* s, I* n, FILE* f);
I getdelim_(S* s, I* n, I d, FILE* f);

}  // namespace w
