// The primitive table: every verb, adverb, numbered and reserved verb is one row, and an
// item of compiled code below DT_SIZE is a row index. The classification helpers live here.
#pragma once

#include "core/items.h"
#include "core/k.h"

namespace w {

using Fn0 = K (*)();
using FnAny = void (*)();  // the table's generic pointer; called through the typed casts below
using Fn1 = K (*)(K);
using Fn2 = K (*)(K, K);
using Fn3 = K (*)(K, K, K);
using Fn4 = K (*)(K, K, K, K);

// Specialised forms of a dyadic verb under an adverb; null when there is none.
struct AF {
  Fn2 verb_over;
  Fn2 verb_scan;
  Fn2 verb_eachpair;
};

struct TR {
  I adverbClass;  // 0 not an adverb, 1 for / \ ', 2 for /: \: ':, -1 sentinel
  I arity;        // 1, 2 or 3 for verbs; 0 adverbs (but row 10), empty rows, separator
  FnAny func;     // called through fn1/fn2/fn3 by arity
  cS text;
  AF alt_funcs;
};

extern const TR DT[];
extern const int DT_ROWS;

inline Fn1 fn1(const TR& r) { return reinterpret_cast<Fn1>(r.func); }
inline Fn2 fn2(const TR& r) { return reinterpret_cast<Fn2>(r.func); }
inline Fn3 fn3(const TR& r) { return reinterpret_cast<Fn3>(r.func); }

extern L DT_END_OFFSET, DT_ADVERB_OFFSET, DT_VERB_OFFSET, DT_SPECIAL_VERB_OFFSET;
extern L offsetOver, offsetScan, offsetEach, offsetEachright, offsetEachleft, offsetEachpair;
extern V offsetWhat, offsetAt, offsetDot, offsetColon, offsetJoin, offsetSSR, offset3m;

extern const C vc[21];  // the verb characters in row order
extern const C ac[4];   // the adverb characters

// Fills the index globals; run once at start-up before anything is compiled.
void primitivesInit();
L DT_OFFSET(FnAny f);
template <class Fn> L DT_OFFSET(Fn f) { return DT_OFFSET(reinterpret_cast<FnAny>(f)); }

// The classifications the executor asks for every item: a bounds test and one table read.
inline I sva(V p) { return isRow(p) ? DT[row(p)].arity : 0; }
inline I adverbClass(V p) { return isRow(p) ? DT[row(p)].adverbClass : 0; }
inline I VA(V p) { return isRow(p) && (DT[row(p)].arity || DT[row(p)].adverbClass) ? 1 : 0; }
inline I bk(V p) { return p == item(DT_END_OFFSET) ? 1 : 0; }
C verbsChar(V p);
C adverbsChar(V p);
I isCharVerb(C c);
L charsVerb(C c);
L charsAdverb(C c);
I kdefClass(I n);
I valence(V p);

I maX(I a, I b);
I miN(I a, I b);
F FF(F f);

// The adverb stubs, the separator and the sentinel: distinct functions, told apart by identity.
K over();
K scan();
K each();
K eachright();
K eachleft();
K eachpair();
K end();
K TABLE_END();

}  // namespace w
