// Hashing behind unique (monadic ?), group (monadic =) and _hash, which are declared in
// verbs.h, and the lookup through a hash index that dyadic ? uses.
#pragma once

#include <cstdint>

#include "core/k.h"

namespace w {

// The type code of a hash index: an integer vector of slots, each an index into the list it
// was built from or -1 when empty. It means something only beside that list.
constexpr I T_HASH = -5;

uint32_t fnv1a(const UC* x, I n);  // 32-bit FNV-1a
uint32_t hc(uint64_t u);           // 32-bit hash of a word, from the process's hash constants
uint32_t hcode(K x);               // hash of any value; equal under KEQ means equal hash
// Equality for hashing: same type, count and content, floats by their exact bits. A dictionary
// or a function equals nothing, itself included.
I KEQ(K a, K b);

// a is (x; _hash x): the integer atom index of the first item of x equal to b, or the count of
// x when there is none. "domain" when a is not such a pair or x is an atom.
[[nodiscard]] K hash_find(K a, K b);

// hash_find of every item of the vector b at once, an integer vector; null without an error
// when a or b does not suit (a general list on either side): the caller then goes item by item.
[[nodiscard]] K hash_find_each(K a, K b);

// The index lists of a grouping: x holds each item's group number, y each group's count
// (at least n entries); n groups. Consumes x and y.
[[nodiscard]] K groupI(K x, K y, I n);

}  // namespace w
