// The common lambda call, inline for the executor: the stacks of the lambdas running on this
// thread and of the frame values that a recursive call moved aside, and entering and leaving a
// call whose frame and compiled body are already made.
#pragma once

#include <cstdint>

#include "core/functions.h"
#include "core/interrupt.h"
#include "core/state.h"
#include "core/tree.h"
#include "eval/apply.h"
#include "eval/execute.h"

namespace w {

constexpr I MAX_COPY_DEPTH = 501;  // copies of a function made for its own body, nested
constexpr I MAX_BODIES = 1000;     // lambda bodies running at once

// A function called again while it runs keeps the values of its outer call aside, so recursion
// through its own name does not overwrite them.
constexpr int RUNNING_MARKS = 4096;
struct CallStacks {
  K* running;  // the lambdas whose calls have not ended, innermost last
  I runningCount, runningCapacity;
  K* parked;  // the values of frames whose function was called again while it ran
  I parkedCount, parkedCapacity;
  // How many of the running lambdas hash to each mark: a function whose mark is 0 is not
  // running, so a recursion through fresh copies does not search the whole stack each call.
  uint32_t marks[RUNNING_MARKS];
};
extern __thread CallStacks callStacks __attribute__((tls_model("local-exec")));

// Function objects take blocks of 128 bytes: the bits above those pick the mark.
inline uint32_t& runningMark(K f) {
  return callStacks.marks[(reinterpret_cast<uintptr_t>(f) >> 7) & (RUNNING_MARKS - 1)];
}
[[gnu::always_inline]] inline void pushRunningFunction(K f) {
  callStacks.running[callStacks.runningCount++] = f;
  runningMark(f)++;
}
// Calls end innermost first: f is the last one pushed.
[[gnu::always_inline]] inline void popRunningFunction(K f) {
  callStacks.runningCount--;
  runningMark(f)--;
}

// f, whose mark is taken, is on the stack of running calls.
inline bool searchRunning(K f) {
  I n = callStacks.runningCount;
  K* r = callStacks.running;
  if (n && r[n - 1] == f) return true;  // a function calling itself: the common case
  for (I i = n - 1; i-- > 0;)
    if (r[i] == f) return true;
  return false;
}
inline bool isRunning(K f) { return runningMark(f) && searchRunning(f); }

// Every value of the frame goes to the parked stack, which has room for them.
inline void park(K frame) {
  K* to = callStacks.parked + callStacks.parkedCount;
  I n = frame->n;
  K* entries = kK(frame);
  for (I i = 0; i < n; i++) {
    K* slot = EVP(entries[i]);
    to[i] = *slot;
    *slot = nullptr;
  }
  callStacks.parkedCount += n;
}

inline void unpark(K frame, I count) {
  I base = callStacks.parkedCount - count;
  callStacks.parkedCount = base;
  K* from = callStacks.parked + base;
  K* entries = kK(frame);
  for (I i = 0; i < count; i++) {
    K* slot = EVP(entries[i]);
    if (*slot) cd(*slot);
    *slot = from[i];
  }
}

// What a parameter's slot held before the call is released; a missing argument is nil.
[[gnu::noinline, gnu::cold]] inline void bindStrayArgument(K* slot, K old) {
  if (old) cd(old);
  if (!*slot) *slot = _n();
}

// f's frame and compiled body are made and current, and f is not too deep a copy of itself.
[[gnu::always_inline]] inline bool bodyReady(K f, K frame, K unit) {
  return frame && unit && UnitView(unit).generation() == treeGeneration &&
         LambdaView(f).copyDepth() < MAX_COPY_DEPTH;
}

// A call of f can be entered in one step: its body is ready, and no limit is near and no
// interrupt pending.
[[gnu::always_inline]] inline bool readyToEnter(K f, K frame, K unit) {
  return bodyReady(f, frame, unit) && state.calls.callDepth <= MAX_NESTED_CALLS &&
         state.calls.bodyDepth <= MAX_BODIES && !interruptFlag &&
         callStacks.runningCount != callStacks.runningCapacity;
}

// enterPlain when nothing is missing, near a limit or pending: the body to run, with the
// arguments' references taken over; null, with nothing done, when the call needs the full way.
[[gnu::always_inline]] inline K enterReady(K f, K* argv, I argc, I* parkedOut) {
  LambdaView lambda(f);
  K frame = lambda.frame(), unit = lambda.body();
  if (!readyToEnter(f, frame, unit) || lambda.parameters()->n != argc || frame->n < argc)
    return nullptr;
  I parkedHere = -1;
  K* entries = kK(frame);
  uint32_t& mark = runningMark(f);
  if (mark && searchRunning(f)) {
    if (callStacks.parkedCount + frame->n > callStacks.parkedCapacity) return nullptr;
    park(frame);
    parkedHere = frame->n;
    // Locals start from their values at definition, as in a first call.
    K locals = lambda.locals();
    for (I i = 0, m = locals->n; i < m && argc + i < parkedHere; i++)
      *EVP(entries[argc + i]) = ci(EV(DI(locals, i)));
  }
  callStacks.running[callStacks.runningCount++] = f;
  mark++;
  state.calls.callDepth++;
  for (I i = 0; i < argc; i++) {
    K* slot = EVP(entries[i]);
    K old = *slot, value = argv[i];
    *slot = value;
    // A parameter's slot is empty between calls and an argument is never missing here.
    if (old || !value) [[unlikely]]
      bindStrayArgument(slot, old);
  }
  *parkedOut = parkedHere;
  return unit;
}

// leaveLambda: the arguments released, the values of an outer call of f put back.
inline void leaveCall(K f, I parked) {
  LambdaView lambda(f);
  K frame = lambda.frame();
  I n = lambda.parameters()->n;
  if (n > frame->n) n = frame->n;
  K* entries = kK(frame);
  for (I i = 0; i < n; i++) {
    K* slot = EVP(entries[i]);
    K value = *slot;
    *slot = nullptr;
    releaseValue(value);
  }
  if (parked >= 0) unpark(frame, parked);
  popRunningFunction(f);
  state.calls.callDepth--;
}

}  // namespace w
