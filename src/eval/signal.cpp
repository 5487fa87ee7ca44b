// The verbs that steer evaluation rather than compute: return, trace/stop and the colon forms.
#include <cstdio>

#include "core/state.h"
#include "io/print.h"
#include "verbs/verbs.h"

namespace w {

cS fBreak = "t";

K rtrn(K a) {
  state.unwind.fer = Unwind::Return;
  return ci(a);
}

K tr_st(K a) {
  if (fBreak[0] == 't' && a && a->t != T_NIL) {
    show(a);
  }
  return ci(a);
}

K colon_monadic(K a) { return ci(a); }
K colon_dyadic(K a, K b) { return ci(b); }

}  // namespace w
