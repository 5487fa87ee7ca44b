// Applying verbs and function values to argument lists: valence checks, projections, primitive
// calls through the table, lambda calls in their frames, native functions; and the adverbs.
#pragma once

#include "core/functions.h"
#include "core/k.h"

namespace w {

// More calls than this nested on one thread fail with "stack".
inline constexpr I MAX_NESTED_CALLS = 2000000;

// Items of compiled code live in the S slots of a symbol vector (-T_SYM): pointer-sized elements.
inline V* codeItems(K code) { return reinterpret_cast<V*>(kS(code)); }

[[nodiscard]] K applyToArguments(V q, K g);    // q a row or a slot; g borrowed
[[nodiscard]] K callDyadic(V q, K a, K b);     // the dyadic row q with both arguments present
[[nodiscard]] K applyDerived(K a, V* p, K b);  // the item at p, with its adverbs before it
[[nodiscard]] K applyBracketed(V* p, K k);     // an adverb applied to bracket arguments
void recordApplied(V q);  // the row q joins the trail of applied primitives that locates a fault

// A plain lambda (no bound arguments, argc equal to its parameter count) applied to the
// arguments in argv as an operand is, counting the call; argv is borrowed.
[[nodiscard]] K applyFromStatement(K f, K* argv, I argc);
// A lambda call in its steps, for callers that run the body themselves: enterLambda checks
// the limits, moves a running call's values aside and binds the arguments (false on error,
// with nothing to undo); lambdaBody gives the compiled body to run (null on error);
// finishBody takes the body's value (null after an error); leaveLambda always ends the call.
// With move, a successful enterLambda takes over the references in argv.
bool enterLambda(K f, K* argv, I argc, I* parked, bool move);
[[nodiscard]] K lambdaBody(K f, I parked);
// enterLambda with move and then lambdaBody: the full way for a call that enterReady (calls.h)
// declined. The body to run, or null after an error, with the arguments released and the call
// ended.
[[nodiscard]] K enterPlain(K f, K* argv, I argc, I* parked);
// Releases the bodies replaced while an outer call still ran them; at the end of an evaluation.
void releaseRetiredBodies();
[[nodiscard]] K finishBody(K f, K z, K first);
void leaveLambda(K f, I parked);

// The lambda whose body is running on this thread, or null.
K runningFunction();
// A copy of the lambda f whose frame holds its parameters and then the variables of outer's
// frame as they are now: a function made inside another sees that one's variables.
[[nodiscard]] K closeOver(K f, K outer);
// closeOver for the function literal of a body: the literal keeps the closure it made last
// (CACHE_CLOSURE), and when that one is no longer held fills its frame again instead of making
// a new closure, so the closure's compiled body serves every time the literal is met.
[[nodiscard]] K closureOf(K literal, K outer);

// The amend forms reached from application and assignment.
[[nodiscard]] K at_tetradic(K a, K b, K c, K d);
[[nodiscard]] K dot_tetradic(K a, K b, K c, K d);
[[nodiscard]] K dot_tetradic_2(K* g, K b, K c, K d);
[[nodiscard]] K of(K a, K b);  // the part of a just assigned at index b: what an assignment yields
// Stores the atom z (an atom of the vector's own type) into the vector x at pos.
void writeAtom(K x, I pos, K z);

}  // namespace w
