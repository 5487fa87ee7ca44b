// The byte form of values: a 16-byte-header wire form for messages and _bd/_db, and a
// 32-byte-header file form whose headers are in-memory object headers, so data files can be
// mapped and used in place. Little-endian, no padding; readers validate every byte they use.
#pragma once

#include "core/k.h"

namespace w {

// Which header size: 16 bytes (type, count) or 32 bytes (tag -3, count 1, type, count).
enum : I { WIRE_FORM = 0, FILE_FORM = 1 };
constexpr I FILE_TAG = -3;

// Encoded size in bytes of x. Functions count as one header (writing them may still fail).
// Saturates at 0I rather than overflowing for values that share structure many times over.
I rep(K x, I y);

// Writes x's encoding at v, which has room for rep(x, y) bytes; returns the bytes written, or
// 0 with "syntax" when x holds a function other than the assignment verb (the bytes written
// before it stay).
I wrep(K x, V v, I y);

// Writes x's encoding in order through sink, in pieces: small parts gathered in a buffer, large
// vector data passed straight from the object, so nothing is staged whole. The bytes written,
// or -1 with the error set: "syntax" as for wrep, or whatever sink recorded when it failed.
using ByteSink = bool (*)(V context, const C* p, I n);
I wrepStream(K x, I y, ByteSink sink, V context);

// Reads one object from v without touching aft or anything past it; x non-zero byte-swaps
// every 8-byte number. Adds the bytes consumed to *b. Null with "nonce" for any malformed
// input (short data, wrong tag, bad type or count, dictionaries whose items are not entries),
// "wsfull" when memory runs out; nothing built is left behind.
[[nodiscard]] K rrep(V v, V aft, I* b, I y, I x);

// A reader of the file form may place numeric and character vectors itself (in a file mapping)
// instead of copying them. The hook gets the vector's encoding, already checked to be complete,
// and its offset from the start of the read; it returns the object, or null with *failed set
// and the error recorded, or null with *failed clear to have the vector copied as usual.
struct VectorPlacer {
  K (*place)(V context, const C* encoding, I offset, bool* failed);
  V context;
};
[[nodiscard]] K rrepPlaced(V v, V aft, I* b, I y, I x, const VectorPlacer* placer);

I bswapI(I n);
// Copy n bytes from s to d, reversing each 8-byte group when x is set.
void membswpI(V d, const void* s, I n, I x);
void membswpF(V d, const void* s, I n, I x);

}  // namespace w
