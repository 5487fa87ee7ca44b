// Text records parsed into typed columns: the (types; delimiter) and (types; widths) forms of
// dyadic 0:, for delimiter-separated files, with or without a header line, and fixed-width ones.
#pragma once

#include "core/k.h"

namespace w {

// a is the left argument of 0: when it names no file: a general list (types; delimiter), (types;
// ,delimiter) or (types; widths); b the file name, or (name; offset; length) for fixed widths.
// Type letters: I integer, F float, C string, S symbol, blank skips the field. A number field
// that does not convert makes the whole parse a "domain" error.
[[nodiscard]] K parseRecords(K a, K b);

}  // namespace w
