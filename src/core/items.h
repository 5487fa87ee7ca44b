// Items of compiled code. An item that, compared unsigned, is below DT_SIZE is a row of the
// primitive table; any other item is the address of a slot holding a K. Copying, printing and
// serialising must tell the two apart without knowing what the rows hold, so this is here.
#pragma once

#include "core/k.h"
#include "core/process.h"

namespace w {

// Rows in the primitive table before its sentinel; the table checks this against its own list.
inline constexpr L DT_SIZE = 137;

inline bool isRow(V p) { return reinterpret_cast<uintptr_t>(p) < static_cast<uintptr_t>(DT_SIZE); }
inline L row(V p) {
  return static_cast<L>(reinterpret_cast<uintptr_t>(p));
}  // the row of a row item
inline V item(L r) { return reinterpret_cast<V>(static_cast<uintptr_t>(r)); }  // the item of row r

// A symbol item is a name unless it is a compiled-code item (a small table index).
inline bool isNameItem(V p) {
  I v = static_cast<I>(reinterpret_cast<intptr_t>(p));
  return v < -2000000000 || v > static_cast<I>(DT_SIZE);
}

}  // namespace w
