// The primitive table's shape: every verb, adverb, numbered and reserved verb is one row, and
// an item of compiled code below DT_SIZE is a row index. It is declared with the parser, which
// turns tokens into rows, so that verbs and the evaluator above read items through the same
// classifiers; the rows themselves, with their functions, are defined in eval/primitives.cpp.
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
struct AF {  // alternative functions
  Fn2 verb_over;
  Fn2 verb_scan;
  Fn2 verb_eachpair;
};

struct TR {       // table row
  I adverbClass;  // 0 not an adverb, 1 for / \ ', 2 for /: \: ':, -1 sentinel
  I arity;        // 1, 2 or 3 for verbs; 0 adverbs (but row 10), empty rows, separator
  FnAny func;     // called through fn1/fn2/fn3 by arity
  cS text;  // the written form: printed, parsed for numbered and reserved verbs, named in errors
  AF alt_funcs;
};

extern const TR DT[];  // the dispatch table
extern const int DT_ROWS;

// A row's function as a monadic, dyadic or triadic one.
inline Fn1 fn1(const TR& r) { return reinterpret_cast<Fn1>(r.func); }
inline Fn2 fn2(const TR& r) { return reinterpret_cast<Fn2>(r.func); }
inline Fn3 fn3(const TR& r) { return reinterpret_cast<Fn3>(r.func); }

// Rows found by function at start-up: the separator, the first adverb, verb and numbered verb,
// each adverb, and the verbs that the compiler and executor treat apart.
extern L DT_END_OFFSET, DT_ADVERB_OFFSET, DT_VERB_OFFSET, DT_SPECIAL_VERB_OFFSET;
extern L offsetOver, offsetScan, offsetEach, offsetEachright, offsetEachleft, offsetEachpair;
extern V offsetWhat, offsetAt, offsetDot, offsetColon, offsetJoin, offsetSSR, offset3m;
extern V offsetTrace;  // the trace/stop verb, which a lone backslash compiles to

extern const C vc[21];  // the verb characters in row order
extern const C ac[4];   // the adverb characters

// Defined with the rows: filling the index globals above (once, at start-up, before anything
// is compiled) and finding a row by its function.
void primitivesInit();
L DT_OFFSET(FnAny f);  // the first row whose function is f
template <class Fn>
L DT_OFFSET(Fn f) {
  return DT_OFFSET(reinterpret_cast<FnAny>(f));
}

// The classifications the executor asks for every item: a bounds test and one table read.
// sva: the arity of a row item (0 for slots); adverbClass: its adverb class; VA: it is a verb
// or an adverb; bk: it is the statement separator.
inline I sva(V p) { return isRow(p) ? DT[row(p)].arity : 0; }
inline I adverbClass(V p) { return isRow(p) ? DT[row(p)].adverbClass : 0; }
inline I VA(V p) { return isRow(p) && (DT[row(p)].arity || DT[row(p)].adverbClass) ? 1 : 0; }
inline I bk(V p) { return p == item(DT_END_OFFSET) ? 1 : 0; }
C verbsChar(V p);    // the character of a verb row, else 0
C adverbsChar(V p);  // the character of an adverb row, else 0
I isCharVerb(C c);
L charsVerb(C c);    // position of c in vc, 20 when absent
L charsAdverb(C c);  // position of c in ac, 3 when absent

// Defined with the rows, since they read the rows' functions and arities.
I kdefClass(I n);  // row n is a reserved verb defined by language text
I valence(V p);    // how many arguments the item expects

I maX(I a, I b);  // the larger
I miN(I a, I b);  // the smaller
F FF(F f);        // the fractional part, with the sign of f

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
