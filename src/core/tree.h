// The global tree of dictionaries and name resolution. An entry is the three-item list
// (name; value; attributes); keys are interned, so every search compares pointers. It is core
// because the compiler binds names to its slots and verbs and files read and write it.
#pragma once

#include "core/k.h"

namespace w {

extern K KTREE;  // the root of the global tree; made at start-up, lives for the process

inline K DI(K d, I i) { return kK(d)[i]; }  // entry i of dictionary d
inline S ES(K e) { return Sk(kK(e)[0]); }   // an entry's name
inline K EV(K e) { return kK(e)[1]; }       // an entry's value
inline K* EVP(K e) { return &kK(e)[1]; }    // an entry's value slot
inline K* EAP(K e) { return &kK(e)[2]; }    // an entry's attributes slot

K DE(K d, S b);                    // the entry with key b, or null (borrowed)
K lookup(K a, S b);                // the value of entry b (borrowed), or nil
K lookupEntryOrCreate(K* p, S k);  // borrowed; created in *p when missing
K* lookupEVOrCreate(K* p, S k);
// The entry k created in *p (nil becomes a dictionary), k known to be missing; borrowed. Unlike
// the lookups above it does not mark *p as one that names resolve through.
K newEntryIn(K* p, S k);
// A copy of dictionary d with entries of its own, the values shared: what a write into one
// of its entries needs, where d is held elsewhere too. Compiled slots and the other holder keep
// the old entries. A deep copy would never end on a directory that holds itself.
[[nodiscard]] K copyLevel(K d);
K* denameD(K* d, cS t, I create);  // resolve a dotted name from slot d
K* denameS(cS dir_string, cS t, I create);
[[nodiscard]] S glueSS(cS c, cS d);  // heap string "c.d"
[[nodiscard]] K glue(K a, K b);      // the symbol `a.b` from two symbol atoms
[[nodiscard]] K itemAtIndex(K a, I i);
I validName(cS a);  // the names that print without quotes

}  // namespace w
