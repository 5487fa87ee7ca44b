// A second line for the error the console shows next: where a reader found bad input (a file
// and line, what was wrong). Every kerr clears it, so it never outlives the error it explains.
#pragma once

#include "core/k.h"
#include "core/state.h"

namespace w {

// Sets the error word and its detail line; returns null like kerr.
K kerrDetail(cS word, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace w
