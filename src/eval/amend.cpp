// Amend through a value slot: the whole value replaced, or changed by a verb.
#include "eval/apply.h"
#include "eval/primitives.h"
#include "verbs/verbs.h"

namespace w {

K dot_tetradic_2(K* g, K b, K c, K d) {
  if (!(b->t == T_LIST && b->n == 0)) return kerr("nyi");
  V verb = codeItems(kVK(c, CODE))[0];
  K value;
  if (verb == offsetColon) {
    value = d ? ci(d) : _n();
  } else {
    K args = newK(0, d ? 2 : 1);
    if (!args) return nullptr;
    kK(args)[0] = ci(*g);
    if (d) kK(args)[1] = ci(d);
    value = vf_ex(verb, args);
    cd(args);
  }
  if (!value) return nullptr;
  cd(*g);
  *g = value;
  return ci(value);
}

K of(K a, K b) {
  if (b->t == T_LIST && b->n == 0) return ci(a);
  return kerr("nyi");
}

K what_triadic(K, K, K) { return kerr("nyi"); }
K at_tetradic(K, K, K, K) { return kerr("nyi"); }
K dot_tetradic(K, K, K, K) { return kerr("nyi"); }

}  // namespace w

namespace w {

K atom(K) { return kerr("nyi"); }
K at(K, K) { return kerr("nyi"); }
K dot_monadic(K) { return kerr("nyi"); }
K dot(K, K) { return kerr("nyi"); }

}  // namespace w
