// The evaluation state: every flag and counter the compiler, the executor and the console's line
// handling change while a text runs, in one structure per thread. A thread that evaluates (the
// console's, the timer's) has its own, so the timer's errors and returns never touch the line it
// interrupts; the objects they work on (the memory pools, the symbols, the global tree) are
// process-wide and guarded by `execute_mutex` (core/process.h), which an evaluating thread holds.
#pragma once

#include <cstring>

#include "core/k.h"

namespace w {

// How the running code is being left.
enum class Unwind : I {
  None = 0,     // running normally
  Return = 1,   // a `:` return is leaving the function
  Error = 2,    // an error is leaving everything up to the console or a trap
  Caught = -1,  // an error was caught by a trap and is now a value
};

struct UnwindState {
  Unwind fer;          // set by kerr and by returns; cleared where the unwinding ends
  I fer1;              // a return inside a list was taken: the enclosing list unwinds too
  I fTrap;             // inside a trapped call: an error is a value, never shown
  C errmsg[256];       // the error word ("(nil)" when there is none); set by kerr
  C errdetail[256];    // a second line for that error (file and line of bad input); kerr clears it
};

// Nesting and application context of the executor. Several context fields are cleared, saved and
// tested but set by nothing at present; they are marked so.
struct CallState {
  I frg;   // nesting of statement sequences: the enclosing context clears at 0
  I stk;   // nesting of function calls, against the "stack" limit
  I stk1;  // nesting of lambda bodies running, against the "stack" limit
  I prj;   // the bracket application being made has an empty argument: project
  I prj2;  // a one-argument bracket call of a derived verb was widened to two
  I encp;  // implicit-argument capture after a call (set by nothing at present)
  I fsf;   // nested-lambda frame sharing (set by nothing at present)
  I fom;   // a derived verb of a function got no first argument (read by nothing)
  K prnt;  // the enclosing-function candidate (set by nothing at present)
  K grnt;  // a lambda held across an each (set by nothing at present)
  K encf;  // called instead of a bracket call's function (set by nothing at present)
  K cls;   // stands in for a nil argument when set (set by nothing at present)
};

// The compiler's markers for the text being compiled.
struct CompileState {
  I fll;  // compacted length of the line's outermost text while it compiles, else 0 or -1
  I fbr;  // set once a function literal has been compiled on this line
  I fdc;  // the statement compiling may assign the name being resolved
  // While a suspension inside a function is open, top-level lines read names of its frame.
  K* suspensionScope;
  K suspensionFunction;
};

// Where the current line failed: the primitives applied and the texts compiled.
struct WhereState {
  cS fnc;        // the text of the primitive being applied
  I fnci;        // entries of fncp in use
  V fncp[128];   // the primitive rows applied since the line began, up to 127
  cS lineA;      // the text given to the compiler
  cS lineB;      // the text compiled last
};

// What the console does with the line's value and error.
struct DisplayState {
  I fam;        // 1 when the console should show the value of the line just run
  I fLine;      // set by the console for the unit of a line: that unit decides fam
  I fReported;  // the current error was shown, with its suspension, where it happened
  I fCheck;     // depth of error suspension: while set, statement loops go on after an error
};

struct EvalState {
  UnwindState unwind;
  CallState calls;
  CompileState compile;
  WhereState where;
  DisplayState display;
};

// This thread's state. Plain __thread storage: no initialisation wrapper on the hot paths.
extern __thread EvalState state;
// What a thread starts with: no error, values shown.
constexpr EvalState FRESH_STATE = {.unwind = {.errmsg = "(nil)"}, .display = {.fam = 1}};

// A return or an error is leaving the running code (a caught error is not).
inline bool unwinding() { return state.unwind.fer == Unwind::Return || state.unwind.fer == Unwind::Error; }
inline bool errorClear() { return std::strcmp(state.unwind.errmsg, "(nil)") == 0; }

// Saves the whole state and puts it back when the scope ends: code that runs a nested evaluation
// in the middle of a line (a text-defined reserved function, a message received while waiting,
// the standard library made late) leaves the line as it found it.
// When the nested evaluation's failure is also the caller's, keepUnwind keeps its error and
// unwinding and puts back the rest.
struct SavedState {
  EvalState kept;
  bool keepUnwind = false;
  explicit SavedState(const EvalState& s) : kept(s) {}
  ~SavedState() {
    UnwindState now = state.unwind;
    state = kept;
    if (keepUnwind) state.unwind = now;
  }
  SavedState(const SavedState&) = delete;
  SavedState& operator=(const SavedState&) = delete;
};

// The error word and unwinding alone, for code that tries something whose failure is not an
// error of the line (an allocation it can do without, a search that may find nothing).
struct SavedError {
  UnwindState kept;
  explicit SavedError(const EvalState& s) : kept(s.unwind) {}
  void restore() const { state.unwind = kept; }
};

}  // namespace w
