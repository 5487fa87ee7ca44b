// Text records parsed into typed columns: the (types; delimiter) and (types; widths) forms of
// dyadic 0:, for delimiter-separated files, with or without a header line, and fixed-width ones.
#pragma once

#include "core/k.h"
#include "core/state.h"

namespace w {

// a is the left argument of 0: when it names no file: a general list (types; delimiter), (types;
// ,delimiter) or (types; widths); b the file name, or (name; offset; length) for fixed widths.
// Type letters: I integer, F float, C string, S symbol, blank skips the field. Every delimiter
// ends a field, so an empty field is its column's null; a field that starts with a double quote
// runs to its closing quote. A line with more fields than letters is a "length" error, a number
// field that does not convert a "domain" error; either names the file and line in
// state.unwind.errdetail, and nothing is returned.
[[nodiscard]] K parseRecords(K a, K b);

}  // namespace w
