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

// Who changes a field is named after its meaning; "the console" is console/repl.cpp, which
// also clears the line's fields when a line ends (resetLineState).
struct UnwindState {
  Unwind
      leaving;    // raised by kerr and by returns in the executor; lowered where the unwinding ends
  I leavingList;  // a return inside a list was taken: the enclosing list unwinds too (executor)
  I trapping;     // inside a trapped call: an error is a value, never shown (amend's trap, solving)
  C errmsg[256];  // the error word, empty when there is none: written by kerr and clearError only
  C errdetail[256];  // a second line for that error (file and line of bad input): kerrDetail; kerr
                     // clears it
  I returnedAtTop;  // the outermost run ended by a return (executor, at its end): a -f script stops
                    // there
};

// Nesting and application context of the executor.
// Changed by the executor (eval/execute.cpp, apply.cpp, adverbs.cpp) only, except where noted.
struct CallState {
  I callDepth;   // nesting of function calls and adverb loops, against the "stack" limit
  I bodyDepth;   // nesting of lambda bodies running, against the "stack" limit
  I projecting;  // the bracket application being made has an empty argument: project
  I widened;     // a one-argument bracket call of a derived verb was widened to two
  // Nesting of the walks down a value, each against its own "stack" limit and kept by a
  // DepthGuard, so never reset from outside: the selection walkers (eval/index.cpp) and the
  // amend's walk along its path (eval/amend.cpp).
  I indexDepth;
  I amendDepth;
  // Nesting of the executor's runs of lines and lambda bodies: where it falls back to 0 the
  // outermost evaluation ends (endOutermost). Balanced like the depths above.
  I runDepth;
};

// The compiler's markers for the text being compiled.
// Set by the compiler (parse/compile.cpp) as it works, except where noted.
struct CompileState {
  I lineLength;  // compacted length of the line's outermost text while it compiles, else 0 or -1;
                 // also set by the console, by text reads that compile, and by calls that compile a
                 // body
  I sawLiteral;  // set once a function literal has been compiled on this line
  I mayAssign;   // the statement compiling may assign the name being resolved
  // While a suspension inside a function is open, top-level lines read names of its frame: the
  // console sets both when it suspends in a function and clears them when the suspension ends.
  K* suspensionScope;
  K suspensionFunction;
  // The dictionary a function literal's names are being found in (its implicit parameters, its
  // locals), set by the compiler around those passes: entries made there bind no code that is
  // kept, so they leave compiled bodies current.
  K* discoveryScope;
};

// Where the current line failed: the primitives applied and the texts compiled.
// The executor records what it applies, the compiler what it compiles; the console reads both
// to show the failing text with a caret.
struct WhereState {
  cS appliedText;   // the text of the primitive being applied
  I appliedCount;   // entries of applied in use
  V applied[128];   // the primitive rows applied since the line began, up to 127
  cS givenText;     // the text given to the compiler
  cS compiledText;  // the text compiled last
};

// What the console does with the line's value and error.
struct DisplayState {
  I showValue;    // the console should show the value of the line just run: the line's unit decides
  I lineDecides;  // set by the console for the unit of a line: that unit decides showValue
                  // (executor)
  I reported;     // the current error was shown, with its suspension, where it happened (console)
  I suspensionDepth;  // depth of error suspension, kept by the console: while set, statement loops
                      // go on after an error; a received message runs with it cleared
  // Called when a lambda's body fails, before its frame is cleared: the console installs its
  // suspension on its own thread, so no other thread (the timer) can suspend it.
  void (*functionErrorHook)(K* frame, K func);
};

struct EvalState {
  UnwindState unwind;
  CallState calls;
  CompileState compile;
  WhereState where;
  DisplayState display;
};

// This thread's state. Plain __thread storage: no initialisation wrapper on the hot paths. It
// lives in the executable, so it is reached at a fixed offset from the thread pointer, with no
// address for the linker to rewrite (sanitizer builds misread the flags of a rewritten one).
extern __thread EvalState state __attribute__((tls_model("local-exec")));
// What a thread starts with: no error, values shown.
constexpr EvalState FRESH_STATE = {.unwind = {}, .display = {.showValue = 1}};

// A return or an error is leaving the running code (a caught error is not).
inline bool unwinding() {  // a return or an error: the two states above running
  return static_cast<I>(state.unwind.leaving) > 0;
}
inline bool errorClear() { return state.unwind.errmsg[0] == 0; }
// Forgets the error word and its detail line; raises nothing, lowers nothing.
inline void clearError() {
  state.unwind.errmsg[0] = 0;
  state.unwind.errdetail[0] = 0;
}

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
  SavedError() : kept(state.unwind) {}
  void restore() const { state.unwind = kept; }
};

}  // namespace w
