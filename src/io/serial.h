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
// The first function inside x, in the order it is written, that has no encoding (any but the
// assignment verb): what made wrep fail with "syntax". Borrowed; null when there is none.
K unwritableFunction(K x);

// Reads one object from v without touching aft or anything past it; x non-zero byte-swaps
// every 8-byte number. Adds the bytes consumed to *b. Null with "nonce" for any malformed
// input (short data, wrong tag, bad type or count, dictionaries whose items are not entries),
// "wsfull" when memory runs out; nothing built is left behind.
[[nodiscard]] K rrep(V v, V aft, I* b, I y, I x);

// A reader of the file form may place numeric and character vectors itself (in a file mapping)
// instead of copying them. The hook gets the vector's encoding, already checked to be complete,
// and its offset from the start of the read; it returns the object, or null with *failed set
// and the error recorded, or null with *failed clear to have the vector copied as usual.
//
// A receiver that read large vectors apart from the rest of a message (wireScan) places them
// too: its buffer then holds only such a vector's header, and the hook is asked before the data
// is looked for.
enum class Placed { InBuffer, Apart };
struct VectorPlacer {
  K (*place)(V context, const C* encoding, I offset, bool* failed);
  V context;
  Placed data = Placed::InBuffer;
};
[[nodiscard]] K rrepPlaced(V v, V aft, I* b, I y, I x, const VectorPlacer* placer);

// Follows a wire-form value while its bytes arrive, to find each numeric or character vector of
// at least APART_BYTES of data before that data comes, so that a receiver can read it straight
// into the vector. The receiver keeps every other byte in one buffer, in order, and of such a
// vector only its 16-byte header; a VectorPlacer of Placed::Apart hands the vectors to the reader.
constexpr I APART_BYTES = I(1) << 16;
struct WireScan {
  I total;     // bytes of the whole value, as announced
  I swap;      // non-zero: the sender's byte order is the other one
  I scanned;   // bytes of the buffer passed over
  I apart;     // data bytes of the vectors found, which the buffer does not hold
  I expected;  // objects still to begin (1 at the start)
  I skip;      // data bytes of the current object still to pass over
  I names;     // NUL-ended names of the current object still to pass over
  bool ended;  // nothing more to find: the value is whole, or malformed (the reader says how)
};
struct ApartVector {
  I offset;  // of its header in the buffer
  I t, n;
  I bytes;  // its data: 8n, or n + 1 for a string (its NUL)
};
inline WireScan wireScanStart(I total, I swap) {
  return WireScan{total, swap, 0, 0, 1, 0, 0, false};
}
// Passes over buffer[scanned, have). True when it stopped at the header of a vector to read
// apart (*found; scanned then stands past that header, where the bytes after its data go).
bool wireScan(WireScan* s, const C* buffer, I have, ApartVector* found);

I bswapI(I n);
// Copy n bytes from s to d, reversing each 8-byte group when x is set.
void membswpI(V d, const void* s, I n, I x);
void membswpF(V d, const void* s, I n, I x);

}  // namespace w
