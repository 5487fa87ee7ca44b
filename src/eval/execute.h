// Running compiled code: statements left to right, each statement right to left, with the
// per-thread state through which a return or an error unwinds.
#pragma once

#include "core/k.h"
#include "parse/primitives.h"

namespace w {

extern I fam;    // 1 when the console should show the value of the line just run
extern I fCheck; // depth of error suspension: while set, statement loops go on after an error
extern I fTrap;  // inside a trapped call: an error is a value, never shown
extern __thread I fLine;  // set by the console for the unit of a line: that unit decides fam

// Per-thread state of the running evaluation. Some context fields are cleared, saved and tested
// but set by nothing at present; they are marked so.
extern __thread I frg;   // nesting of statement sequences: the enclosing context clears at 0
extern __thread I stk;   // nesting of function calls, against the "stack" limit
extern __thread I stk1;  // nesting of lambda bodies running, against the "stack" limit
extern __thread I prj;   // the bracket application being made has an empty argument: project
extern __thread I prj2;  // a one-argument bracket call of a derived verb was widened to two
extern __thread I encp;  // implicit-argument capture after a call (set by nothing at present)
extern __thread I fsf;   // nested-lambda frame sharing (set by nothing at present)
extern __thread I fom;   // a derived verb of a function got no first argument (read by nothing)
extern __thread K prnt;  // the enclosing-function candidate (set by nothing at present)
extern __thread K grnt;  // a lambda held across an each (set by nothing at present)
extern __thread K encf;  // called instead of a bracket call's function (set by nothing at present)
extern __thread K cls;   // stands in for a nil argument when set (set by nothing at present)

[[nodiscard]] K ex(K a);      // run a compiled unit at the top of a line or call; consumes a
[[nodiscard]] K exBody(K unit);  // as ex for a function's compiled body, which the function keeps
[[nodiscard]] K X(cS s);      // compile and run a text
[[nodiscard]] K KX(K x);      // the same for a character vector
I cirRef(K x, K y);           // 1 when the object x occurs inside y

}  // namespace w

namespace w {

// The primitives applied during the current line, for pointing at the one that failed.
extern cS fnc;       // the text of the primitive being applied
extern I fnci;       // entries of fncp in use
extern V fncp[128];  // the primitive rows applied since the line began, up to 127

// The current line's compile markers (fll, fbr, fdc) and error location (the applied trail and
// the texts lineA/lineB). Code that compiles or runs a text in the middle of a line (a reserved
// function defined by text, a received message, the library made late) takes them first and
// puts them back after, so the line goes on and reports its own errors as if nothing had run.
struct LineMarks {
  I fll, fbr, fdc, fnci;
  cS fnc, lineA, lineB;
  V fncp[128];
};
LineMarks takeLineMarks();
void putLineMarks(const LineMarks& m);

}  // namespace w

namespace w {

[[nodiscard]] K ex_(V a, I r);  // evaluate the slot a in mode r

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
extern void (*functionErrorHook)(K* frame, K func);
// For the table row of a reserved verb defined by language text, its definition freshly
// compiled (owned by the caller): what a line holding only that verb shows. The texts are in
// sys, so start-up installs it; until then such a line runs as any other.
inline K (*reservedDefinition)(I row) = nullptr;
[[nodiscard]] K ex2(V* v, K k);  // one statement right to left, k the pending arguments or null

}  // namespace w
