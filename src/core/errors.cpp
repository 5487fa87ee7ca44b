// The error text and the per-thread unwinding flags. A failure records a short word and
// returns null; callers pass the null up until the console reports it.
#include <cstdarg>
#include <cstdio>

#include "core/errdetail.h"
#include "core/interrupt.h"
#include "core/k.h"
#include "core/process.h"
#include "core/state.h"

namespace w {

__thread EvalState state __attribute__((tls_model("local-exec"))) = FRESH_STATE;
// Raised by the interrupt handler, taken by the evaluating thread.
PROCESS volatile std::sig_atomic_t interruptFlag = 0;

K kerr(cS s) {
  state.unwind.leaving = Unwind::Error;
  std::snprintf(state.unwind.errmsg, sizeof state.unwind.errmsg, "%s", s);
  state.unwind.errdetail[0] = 0;
  return nullptr;
}

K kerrDetail(cS word, const char* format, ...) {
  kerr(word);
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(state.unwind.errdetail, sizeof state.unwind.errdetail, format, arguments);
  va_end(arguments);
  return nullptr;
}

}  // namespace w
