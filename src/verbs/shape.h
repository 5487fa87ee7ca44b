// Shape and restructuring: count, take, reshape, drop, cut, enumerate, rotate, dictionary
// building, flip, first, last, reverse, where, shape, enlist and join. The verbs the primitive
// table calls are declared in verbs/verbs.h; this header adds the workers and helpers.
#pragma once

#include "core/k.h"

namespace w {

// 1 for every atom (dictionaries, nil and functions included), the item count otherwise.
inline I countI(K x) { return x->t > 0 ? 1 : x->n; }

// t when it is an atom type with a vector form (1 to 4), otherwise 0.
inline I VAT(I t) { return t >= T_INT && t <= T_SYM ? t : 0; }

// The fill value of element type t (1 to 4, or 0 for general lists) as a new atom: 0, 0.0,
// a blank, the empty symbol, or nil.
[[nodiscard]] K fillAtom(I t);

// Whether a result of that many bytes can possibly be built; callers that would otherwise
// allocate piece by piece check this first, so a huge request fails at once with "wsfull"
// instead of exhausting the machine.
bool fitsMemory(F bytes);

// Copies n items of y from index `from` into z at index `at`; z and y have the same type, a
// vector type (block copy) or a general list (each item gains a reference).
void copyItems(K z, I at, K y, I from, I n);

// Last item: the mirror of first (an empty vector gives its fill, an empty list nil).
[[nodiscard]] K last(K x);
// Reverse of a vector or list held by the caller alone, done where it is. Consumes x.
[[nodiscard]] K reverseInPlace(K x);

// The workers behind the dyadic verbs; each expects the operand kinds its dispatcher checked.
[[nodiscard]] K take(K a, K b);     // a an integer atom
[[nodiscard]] K reshape(K a, K b);  // a an integer vector
[[nodiscard]] K drop(K a, K b);     // a an integer atom
[[nodiscard]] K cut(K a, K b);      // a an integer vector, b a vector or general list
[[nodiscard]] K rotate(K a, K b);   // a an integer atom, b a vector or general list

// The dictionary of entries (k[i]; v[i]; nil): k a symbol atom or vector, v a general list of
// the same count. Keys are not checked for repetition.
[[nodiscard]] K makeDictionary(K k, K v);

}  // namespace w
