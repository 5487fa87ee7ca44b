// The comparison verbs < > =, deep match ~ and monadic ~ (logical not, attribute names).
// Floats and mixed numbers compare through FC; each type pair and extension has its own loop.
#include "verbs/compare.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/functions.h"
#include "core/symbols.h"
#include "core/workers.h"
#include "parse/primitives.h"
#include "verbs/arith.h"
#include "verbs/verbs.h"

namespace w {

namespace {

// Characters order as signed bytes, symbols by their text, numbers tolerantly across types.
struct More {
  static I cmp(I x, I y) { return x > y; }
  static I cmp(F x, F y) { return FC(x, y) > 0; }
  static I cmp(F x, I y) { return FC_FI(x, y) > 0; }
  static I cmp(I x, F y) { return FC_IF(x, y) > 0; }
  static I cmp(C x, C y) { return static_cast<signed char>(x) > static_cast<signed char>(y); }
  static I cmp(S x, S y) { return SC(x, y) > 0; }
};
struct Equal {
  static I cmp(I x, I y) { return x == y; }
  static I cmp(F x, F y) { return x == y || FC(x, y) == 0; }
  static I cmp(F x, I y) { return FC_FI(x, y) == 0; }
  static I cmp(I x, F y) { return FC_IF(x, y) == 0; }
  static I cmp(C x, C y) { return x == y; }
  static I cmp(S x, S y) { return x == y; }
};

enum class Ext { Paired, LeftSingle, RightSingle };

template <class Op, class X, class Y>
void runRange(I* __restrict z, const X* __restrict x, const Y* __restrict y, I begin, I end,
              Ext e) {
  switch (e) {
    case Ext::Paired:
      for (I i = begin; i < end; i++) z[i] = Op::cmp(x[i], y[i]);
      break;
    case Ext::LeftSingle: {
      X v = x[0];
      for (I i = begin; i < end; i++) z[i] = Op::cmp(v, y[i]);
      break;
    }
    case Ext::RightSingle: {
      Y v = y[0];
      for (I i = begin; i < end; i++) z[i] = Op::cmp(x[i], v);
      break;
    }
  }
}

template <class Op, class X, class Y>
void run(I* z, const X* x, const Y* y, I n, Ext e) {
  parallelFor(n, [=](I begin, I end) { runRange<Op>(z, x, y, begin, end, e); });
}

// Numbers of either type compare with each other; characters and symbols only with their own.
enum class Kind { Number, Character, Symbol };
inline Kind kindOf(I t) {
  I u = std::abs(t);
  return u <= T_FLOAT ? Kind::Number : (u == T_CHAR ? Kind::Character : Kind::Symbol);
}

template <class Op>
K compareVerb(K a, K b, K (*self)(K, K)) {
  if (!a || !b) return nullptr;
  I at = a->t, bt = b->t;
  I an = at > 0 ? 1 : a->n, bn = bt > 0 ? 1 : b->n;
  if (at <= 0 && bt <= 0 && an != bn) return kerr("length");
  if (std::abs(at) > T_SYM || std::abs(bt) > T_SYM) return kerr("type");
  I n = at <= 0 ? an : bn;
  if (at == T_LIST || bt == T_LIST) {
    K z = newK(T_LIST, n);
    if (!z) return nullptr;
    return dp(&z, self, a, b);
  }
  Kind kind = kindOf(at);
  if (kind != kindOf(bt)) return kerr("type");
  K z = newKraw(at > 0 && bt > 0 ? T_INT : -T_INT, n);  // every element is written below
  if (!z) return nullptr;
  Ext e = an == bn ? Ext::Paired : (an == 1 ? Ext::LeftSingle : Ext::RightSingle);
  I* r = kI(z);
  switch (kind) {
    case Kind::Character: run<Op>(r, kC(a), kC(b), n, e); break;
    case Kind::Symbol: run<Op>(r, kS(a), kS(b), n, e); break;
    case Kind::Number: {
      bool af = std::abs(at) == T_FLOAT, bf = std::abs(bt) == T_FLOAT;
      if (!af && !bf) run<Op>(r, kI(a), kI(b), n, e);
      else if (af && bf) run<Op>(r, kF(a), kF(b), n, e);
      else if (af) run<Op>(r, kF(a), kI(b), n, e);
      else run<Op>(r, kI(a), kF(b), n, e);
      break;
    }
  }
  return z;
}

// --- match ---

using Pair = std::pair<K, K>;

// Pairs still to be compared by matchI; shared by nested calls through a base index. Not in
// state: the vector owns its room, which saving the state whole would copy and putting it back
// would throw away.
thread_local std::vector<Pair> pending;

bool sameFloats(const F* x, const F* y, I n) {
  for (I i = 0; i < n; i++)
    if (x[i] != y[i] && FC(x[i], y[i]) != 0) return false;
  return true;
}

bool sameSymbols(const S* x, const S* y, I n) {
  for (I i = 0; i < n; i++)
    if (x[i] != y[i]) return false;
  return true;
}

// Compares everything of a and b that is not a nested value and queues the nested pairs.
bool shallowMatch(K a, K b, std::vector<Pair>& queue) {
  if (!a || !b) return false;
  if (a == b) return true;
  if (a->t != b->t || a->n != b->n) return false;
  I n = a->n;
  switch (a->t) {
    case T_LIST:
    case T_DICT:
      for (I i = n; i-- > 0;) queue.emplace_back(kK(a)[i], kK(b)[i]);
      return true;
    case T_INT:
    case -T_INT: return std::memcmp(kI(a), kI(b), sizeof(I) * static_cast<size_t>(n)) == 0;
    case T_FLOAT:
    case -T_FLOAT: return sameFloats(kF(a), kF(b), n);
    case T_CHAR:
    case -T_CHAR: return std::memcmp(kC(a), kC(b), static_cast<size_t>(n)) == 0;
    case T_SYM:
    case -T_SYM: return sameSymbols(kS(a), kS(b), n);
    case T_FUNC: break;
    default: return true;
  }
  // Functions: derived verbs match when their code matches item for item (primitive rows
  // by identity, captured values by value); lambdas when they share a context and a text.
  if (n == KIND_DERIVED) {
    K ca = DerivedView(a).code(), cb = DerivedView(b).code();
    if (!ca || !cb) return ca == cb;
    if (ca->n != cb->n) return false;
    V* pa = kV(ca);
    V* pb = kV(cb);
    for (I i = 0; i + 1 < ca->n; i++) {
      if (isRow(pa[i]) || isRow(pb[i])) {
        if (pa[i] != pb[i]) return false;
      } else {
        queue.emplace_back(*static_cast<K*>(pa[i]), *static_cast<K*>(pb[i]));
      }
    }
    return true;
  }
  if (n == KIND_LAMBDA) {
    LambdaView fa(a), fb(b);
    if (fa.directory() != fb.directory()) return false;
    K ca = fa.text(), cb = fb.text();
    if (!ca || !cb) return false;
    queue.emplace_back(ca, cb);
  }
  return true;
}

}  // namespace

I matchI(K a, K b) {
  std::vector<Pair>& queue = pending;
  size_t base = queue.size();
  bool same = shallowMatch(a, b, queue);
  while (same && queue.size() > base) {
    Pair p = queue.back();
    queue.pop_back();
    same = shallowMatch(p.first, p.second, queue);
  }
  queue.resize(base);
  return same ? 1 : 0;
}

K lessmore(K a, K b, I x) {
  return x ? compareVerb<More>(a, b, more) : compareVerb<More>(b, a, more);
}

K more(K a, K b) { return lessmore(a, b, 1); }
K less(K a, K b) { return lessmore(a, b, 0); }
K equals(K a, K b) { return compareVerb<Equal>(a, b, equals); }

K match(K a, K b) { return Ki(matchI(a, b)); }

K not_attribute(K x) {
  if (!x) return nullptr;
  I t = x->t;
  I n = t > 0 ? 1 : x->n;
  switch (t) {
    case T_LIST: return eachItem(x, not_attribute);
    case T_INT:
    case -T_INT: {
      K z = newK(t, n);
      if (!z) return nullptr;
      const I* v = kI(x);
      I* r = kI(z);
      for (I i = 0; i < n; i++) r[i] = v[i] == 0;
      return z;
    }
    case T_FLOAT:
    case -T_FLOAT: {
      K z = newK(t < 0 ? -T_INT : T_INT, n);
      if (!z) return nullptr;
      const F* v = kF(x);
      I* r = kI(z);
      for (I i = 0; i < n; i++) r[i] = v[i] == 0.0;
      return z;
    }
    case T_SYM:
    case -T_SYM: {
      // The attribute name of s is s followed by a dot.
      K z = newK(t, n);
      if (!z) return nullptr;
      std::string name;
      for (I i = 0; i < n; i++) {
        name.assign(kS(x)[i]);
        name.push_back('.');
        S s = sp(name.c_str());
        if (!s) {
          cd(z);
          return nullptr;
        }
        kS(z)[i] = s;
      }
      return z;
    }
    default: return kerr("type");
  }
}

}  // namespace w
