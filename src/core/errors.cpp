// The error text and the per-thread unwinding flags. A failure records a short word and
// returns null; callers pass the null up until the console reports it.
#include <cstdarg>
#include <cstdio>

#include "core/errdetail.h"
#include "core/interrupt.h"
#include "core/k.h"

namespace w {

C errmsg[256] = "(nil)";
C errdetail[256] = "";
__thread I fer = 0;
__thread I fer1 = 0;
volatile std::sig_atomic_t interruptFlag = 0;

K kerr(cS s) {
  if (std::strcmp(s, "(nil)") != 0) fer = 2;
  std::snprintf(errmsg, sizeof errmsg, "%s", s);
  errdetail[0] = 0;
  return nullptr;
}

K kerrDetail(cS word, const char* format, ...) {
  kerr(word);
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(errdetail, sizeof errdetail, format, arguments);
  va_end(arguments);
  return nullptr;
}

}  // namespace w
