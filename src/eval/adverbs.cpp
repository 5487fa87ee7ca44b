// Applying an item with its adverbs: plain application of a verb or function value, and the
// derived forms of over, scan, each, each-right, each-left and each-pair.
#include "eval/apply.h"
#include "eval/execute.h"
#include "eval/primitives.h"

namespace w {

static constexpr I MAX_CALLS = 2000000;

K dv_ex(K a, V* p, K b) {
  if (!p || !*p || !b) return nullptr;
  V q = *p;
  if (!adverbClass(q)) {
    K list;
    K held = isRow(q) ? nullptr : *static_cast<K*>(q);
    bool indexesAtDepth = held && held->t != T_DICT && held->t != T_FUNC && held->t != -1 && !a && b->n > 0 &&
                          b->t != T_NIL;
    if (indexesAtDepth) {
      list = ci(b);
    } else {
      list = newK(0, a ? 2 : 1);
      if (!list) return nullptr;
      if (a) kK(list)[0] = ci(a);
      kK(list)[a ? 1 : 0] = ci(b);
    }
    if (stk > MAX_CALLS) { cd(list); return kerr("stack"); }
    stk++;
    K z = vf_ex(q, list);
    stk--;
    cd(list);
    return z;
  }
  return kerr("nyi");
}

K bv_ex(V*, K) { return kerr("nyi"); }

}  // namespace w
