// Running compiled code: statements left to right, each statement right to left, with the
// per-thread state through which a return or an error unwinds.
#pragma once

#include "core/k.h"
#include "eval/primitives.h"

namespace w {

extern I fam;    // 1 when the console should show the value of the line just run
extern I fCheck; // depth of error suspension: while set, statement loops go on after an error
extern I fTrap;  // inside a trapped call: an error is a value, never shown
extern __thread I fLine;  // set by the console for the unit of a line: that unit decides fam

extern __thread I frg, stk, stk1, prj, prj2, encp, fsf, fom;
extern __thread K prnt, grnt, encf, cls;

[[nodiscard]] K ex(K a);      // consumes a
[[nodiscard]] K exBody(K unit);  // as ex for a function's compiled body, which the function keeps
[[nodiscard]] K X(cS s);      // compile and run a text
[[nodiscard]] K KX(K x);      // the same for a character vector
I cirRef(K x, K y);

}  // namespace w

namespace w {

// The primitives applied during the current line, for pointing at the one that failed.
extern cS fnc;
extern I fnci;
extern V fncp[128];

}  // namespace w

namespace w {

[[nodiscard]] K ex_(V a, I r);

// Integer atoms for the executor's intermediate values: one that dies on this thread is kept
// for the next one made, so a loop or a call does not go to the memory manager for each.
constexpr int ATOM_CACHE = 64;
extern __thread K atomCache[ATOM_CACHE];
extern __thread int atomCached;
[[nodiscard]] inline K newInteger(I v) {
  if (!atomCached) return Ki(v);
  K z = atomCache[--atomCached];
  Ik(z) = v;
  return z;
}
// One reference less for x, which may be a row or null.
inline void releaseValue(K x) {
  if (!x || isRow(x)) return;
  if (x->t == T_INT && rc(x) == 1 && atomCached < ATOM_CACHE &&
      (reinterpret_cast<uintptr_t>(x) & static_cast<uintptr_t>(PG - 1)) != 8) {  // not in a mapped file
    atomCache[atomCached++] = x;
    return;
  }
  cd(x);
}

// Called when a lambda's body fails, before its frame is cleared; the console sets it.
extern void (*functionErrorHook)(K* frame, K func);   // evaluate the slot a in mode r
[[nodiscard]] K ex2(V* v, K k);  // one statement right to left, k the pending arguments or null

}  // namespace w
