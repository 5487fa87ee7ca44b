// Running compiled code: statements left to right, each statement right to left, with the
// per-thread state through which a return or an error unwinds.
#pragma once

#include "core/k.h"
#include "core/process.h"
#include "core/state.h"
#include "parse/primitives.h"

namespace w {

[[nodiscard]] K runLine(K a);  // run a compiled unit at the top of a line or call; consumes a
// f, a lambda, applied to argv (borrowed) through the machine's own call: in one step where
// its frame and body are ready, else entered the full way, its body run by the machine.
[[nodiscard]] K callLambdaFramed(K f, K* argv, I argc);
[[nodiscard]] K X(cS s);  // compile and run a text
[[nodiscard]] K KX(K x);  // the same for a character vector
I cirRef(K x, K y);       // 1 when the object x occurs inside y

// How evaluateSlot evaluates a unit: as statements, as the items of a list (an argument list keeps
// an empty item as a missing argument), or as a control form, whose mode is its kind.
enum class Mode : I {
  Sequence = 0,
  List = 1,
  Arguments = 2,
  Condition = KIND_CONDITIONAL,
  If = KIND_IF,
  While = KIND_WHILE,
  Do = KIND_DO,
};
[[nodiscard]] K evaluateSlot(V a, Mode mode);  // evaluate the slot a

// Integer and float atoms for the executor's intermediate values: one that dies on this thread
// is kept for the next one made, so a loop or a call does not go to the memory manager for each.
// Both have the same size; the type is set again on reuse. Not in state: the cache owns the atoms
// it holds, and putting back a saved state would hand out again those a nested evaluation took
// meanwhile, or lose those it kept.
constexpr int ATOM_CACHE = 64;
extern __thread K atomCache[ATOM_CACHE] __attribute__((tls_model("local-exec")));
extern __thread int atomCached __attribute__((tls_model("local-exec")));
[[nodiscard]] inline K newInteger(I v) {
  if (!atomCached) return Ki(v);
  K z = atomCache[--atomCached];
  z->t = T_INT;
  Ik(z) = v;
  return z;
}
[[nodiscard]] inline K newFloat(F v) {
  if (!atomCached) return Kf(v);
  K z = atomCache[--atomCached];
  z->t = T_FLOAT;
  Fk(z) = v;
  return z;
}
// One reference less for x, which may be a row or null (null is row 0, so one test covers both).
[[gnu::always_inline]] inline void releaseValue(K x) {
  if (isRow(x)) return;
  if ((x->t == T_INT || x->t == T_FLOAT) && rc(x) == 1 && atomCached < ATOM_CACHE &&
      (reinterpret_cast<uintptr_t>(x) & static_cast<uintptr_t>(PG - 1)) !=
          8) {  // not in a mapped file
    atomCache[atomCached++] = x;
    return;
  }
  cd(x);
}

// For the table row of a reserved verb defined by language text, its definition freshly
// compiled (owned by the caller): what a line holding only that verb shows. The texts are in
// sys, so start-up installs it; until then such a line runs as any other. Set once, by start-up.
PROCESS inline K (*reservedDefinition)(I row) = nullptr;

[[nodiscard]] K evaluateRightToLeft(
    V* v, K k);  // one statement right to left, k the pending arguments or null

// How many statements, and parts of statements, a unit's plan handed to the general walker
// since start-up, and lists and argument lists that ran there whole. A measure for tests and
// benchmarks of what ordinary code still leaves the plan for; process-wide, counted by the
// evaluating thread, which holds execute_mutex.
extern uint64_t generalRuns;

}  // namespace w
