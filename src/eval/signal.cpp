// The verbs that steer evaluation rather than compute: return and the colon forms, and the
// break mode. The trace verb, which shows its argument, is the printer's.
#include "eval/signal.h"

#include "core/process.h"
#include "core/state.h"
#include "verbs/verbs.h"

namespace w {

// The break mode: "t" from start-up, and no operation changes it.
PROCESS cS fBreak = "t";

K rtrn(K a) {
  state.unwind.leaving = Unwind::Return;
  return ci(a);
}

K colon_monadic(K a) { return ci(a); }
K colon_dyadic(K a, K b) { return ci(b); }

}  // namespace w
