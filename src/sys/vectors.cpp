// Reserved functions on vectors: radix decomposition and composition, integers to characters
// and back, and the binary search; with the leaf-by-leaf walk over nested lists they share.
#include "sys/vectors.h"

#include <cstdint>
#include <vector>

#include "core/clone.h"
#include "core/symbols.h"
#include "sys/kdef.h"
#include "verbs/compare.h"
#include "verbs/find.h"
#include "verbs/verbs.h"

namespace w {

K mapLeaves(K x, Leaf leaf, V context) {
  if (x->t != T_LIST) return leaf(x, context);
  struct Frame {
    K from;
    K to;
    I next;
  };
  K root = newK(T_LIST, x->n);
  if (!root) return nullptr;
  std::vector<Frame> pending{{x, root, 0}};
  while (!pending.empty()) {
    Frame& f = pending.back();
    if (f.next == f.from->n) {
      pending.pop_back();
      continue;
    }
    K item = kK(f.from)[f.next];
    K* into = &kK(f.to)[f.next++];
    if (!item) {
      cd(root);
      return kerr("type");
    }
    if (item->t == T_LIST) {
      K list = newK(T_LIST, item->n);
      if (!list) {
        cd(root);
        return nullptr;
      }
      *into = list;
      pending.push_back({item, list, 0});  // f is not used past this point
    } else {
      K z = leaf(item, context);
      if (!z) {
        cd(root);
        return nullptr;
      }
      *into = z;
    }
  }
  return root;
}

namespace {

inline I wsub(I a, I b) {
  return static_cast<I>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline I wmul(I a, I b) {
  return static_cast<I>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// ---- Integers to characters and back.

K charsOfInts(K x, V) {
  if (x->t == T_INT) return Kc(static_cast<C>(static_cast<UC>(Ik(x))));
  if (x->t != -T_INT) return kerr("type");
  K z = newK(-T_CHAR, x->n);
  if (!z) return nullptr;
  const I* s = kI(x);
  C* d = kC(z);
  for (I i = 0, n = x->n; i < n; i++) d[i] = static_cast<C>(static_cast<UC>(s[i]));
  return z;
}

K intsOfChars(K x, V) {
  if (x->t == T_CHAR) return Ki(static_cast<UC>(Ck(x)));
  if (x->t != -T_CHAR) return kerr("type");
  K z = newK(-T_INT, x->n);
  if (!z) return nullptr;
  const UC* s = reinterpret_cast<const UC*>(kC(x));
  I* d = kI(z);
  for (I i = 0, n = x->n; i < n; i++) d[i] = s[i];
  return z;
}

// ---- Radix decomposition.

enum class Radix { Truncating, Extended };  // _vs and _vsx

struct RadixCall {
  K base;  // integer atom or vector
  Radix form;
};

// y in the single base b, most significant digit first, each digit with the sign of y.
K digitsInBase(I b, I y, Radix form) {
  if (b <= 1) return kerr("domain");
  if (form == Radix::Truncating && y == 0) return newK(-T_INT, 0);
  I count = 1;
  for (I v = y / b; v; v /= b) count++;
  K z = newK(-T_INT, count);
  if (!z) return nullptr;
  I* d = kI(z);
  for (I i = count - 1, v = y; i >= 0; i--, v /= b) d[i] = v % b;
  return z;
}

// y in the mixed radix r, one digit per radix; _vs lets the first radix be 0 (unbounded).
K digitsInRadices(K radices, I y, Radix form) {
  I n = radices->n;
  const I* r = kI(radices);
  for (I i = 0; i < n; i++)
    if (r[i] < 0 || (r[i] == 0 && (form == Radix::Extended || i > 0))) return kerr("domain");
  K z = newK(-T_INT, n);
  if (!z || !n) return z;
  if (y < 0) {
    I product = 1;
    for (I i = 0; i < n; i++) product = wmul(product, r[i] ? r[i] : -1);
    // A product of 0 or -1 (only after wrapping, or from a lone 0) leaves nothing to reduce by.
    I m = wsub(0, y);
    I rem = product == 0 ? m : product == -1 ? 0 : m % product;
    y = wsub(product, rem);
  }
  I* d = kI(z);
  I previous = y;
  for (I i = 0; i < n; i++) {
    I radix = r[n - 1 - i];
    I quotient = radix ? previous / radix : 0;
    d[n - 1 - i] = wsub(previous, wmul(quotient, radix));
    previous = quotient;
  }
  return z;
}

K digitsOfAtom(const RadixCall& call, I y) {
  if (call.base->t == T_INT) return digitsInBase(Ik(call.base), y, call.form);
  return digitsInRadices(call.base, y, call.form);
}

K radixLeaf(K y, V context) {
  const RadixCall& call = *static_cast<const RadixCall*>(context);
  if (y->t == T_INT) return digitsOfAtom(call, Ik(y));
  if (y->t != -T_INT) return kerr("type");
  K list = newK(T_LIST, y->n);
  if (!list) return nullptr;
  for (I i = 0; i < y->n; i++) {
    K digits = digitsOfAtom(call, kI(y)[i]);
    if (!digits) {
      cd(list);
      return nullptr;
    }
    kK(list)[i] = digits;
  }
  return demote(list);
}

K radix(K x, K y, Radix form) {
  if (y->t < -T_INT || y->t > T_INT) return kerr("type");
  if (x->t != T_INT && x->t != -T_INT) return kerr("type");
  RadixCall call{x, form};
  return mapLeaves(y, radixLeaf, &call);
}

// ---- The total order of values, for the binary search.

inline I sign(I a, I b) { return a < b ? -1 : a > b ? 1 : 0; }

// Strings compare as signed bytes over the shorter count plus one, so that the terminating
// NUL of the shorter one takes part; then the shorter is first.
I textOrder(const C* a, I na, const C* b, I nb) {
  I m = (na < nb ? na : nb) + 1;
  for (I i = 0; i < m; i++) {
    signed char p = static_cast<signed char>(a[i]), q = static_cast<signed char>(b[i]);
    if (p != q) return p < q ? -1 : 1;
  }
  return sign(na, nb);
}

// Everything but the items of two general lists of equal count, which answer 2.
I shallowOrder(K a, K b) {
  if (!a || !b) return a ? 1 : b ? -1 : 0;
  if (a->t != b->t) return sign(a->t, b->t);
  I t = a->t;
  if (t == T_CHAR || t == -T_CHAR) return textOrder(kC(a), a->n, kC(b), b->n);
  if (a->n != b->n) return sign(a->n, b->n);
  I n = a->n;
  switch (t < 0 ? -t : t) {
    case T_LIST: return 2;
    case T_INT:
      for (I i = 0; i < n; i++)
        if (kI(a)[i] != kI(b)[i]) return sign(kI(a)[i], kI(b)[i]);
      return 0;
    case T_FLOAT:
      for (I i = 0; i < n; i++)
        if (I c = FC(kF(a)[i], kF(b)[i])) return c;
      return 0;
    case T_SYM:
      for (I i = 0; i < n; i++)
        if (I c = SC(kS(a)[i], kS(b)[i])) return c;
      return 0;
    default: return 0;  // dictionaries, nil and functions of equal count
  }
}

I valueOrder(K a, K b) {
  I c = shallowOrder(a, b);
  if (c != 2) return c;
  struct Pair {
    K a;
    K b;
    I next;
  };
  std::vector<Pair> pending{{a, b, 0}};
  while (!pending.empty()) {
    Pair& p = pending.back();
    if (p.next == p.a->n) {
      pending.pop_back();
      continue;
    }
    K x = kK(p.a)[p.next], y = kK(p.b)[p.next];
    p.next++;
    c = shallowOrder(x, y);
    if (c == 2) pending.push_back({x, y, 0});
    else if (c) return c;
  }
  return 0;
}

// Item i of the sorted list x against y: -1 below, 0 equal, 1 above. An integer against a
// float compares tolerantly as floats; a vector's item is taken as an atom of its type,
// without making one.
I itemOrder(K x, I i, K y) {
  if (x->t == T_LIST) {
    K a = kK(x)[i];
    if (a && a->t == T_INT && y->t == T_FLOAT) return FC_IF(Ik(a), Fk(y));
    if (a && a->t == T_FLOAT && y->t == T_INT) return FC_FI(Fk(a), Ik(y));
    return valueOrder(a, y);
  }
  I t = -x->t;
  switch (t) {
    case T_INT:
      if (y->t == T_INT) return sign(kI(x)[i], Ik(y));
      if (y->t == T_FLOAT) return FC_IF(kI(x)[i], Fk(y));
      break;
    case T_FLOAT:
      if (y->t == T_FLOAT) return FC(kF(x)[i], Fk(y));
      if (y->t == T_INT) return FC_FI(kF(x)[i], Ik(y));
      break;
    case T_CHAR:
      if (y->t == T_CHAR)
        return sign(static_cast<signed char>(kC(x)[i]), static_cast<signed char>(Ck(y)));
      break;
    case T_SYM:
      if (y->t == T_SYM) return SC(kS(x)[i], Sk(y));
      break;
  }
  return sign(t, y->t);
}

}  // namespace

K _ci(K a) { return mapLeaves(a, charsOfInts); }
K _ic(K a) { return mapLeaves(a, intsOfChars); }

K _vs(K x, K y) { return radix(x, y, Radix::Truncating); }
K _vsx(K x, K y) { return radix(x, y, Radix::Extended); }

K _sv(K x, K y) { return kdefApply(KDEF_SV, x, y); }

// The first position whose item is not below y. Among equal items the search keeps going
// left, so the first of them is found.
K _bin(K x, K y) {
  if (x->t > 0) return kerr("rank");
  I n = x->n;
  if (n == 0) return Ki(0);
  I lo = 0, hi = n - 1;
  for (;;) {
    I i = lo + (hi - lo) / 2;
    I c = itemOrder(x, i, y);
    if (c == 0) {
      if (i == 0) return Ki(0);
      if (itemOrder(x, i - 1, y) != 0) return Ki(i);
      c = 1;
    }
    if (lo >= hi) return Ki(c == -1 ? i + 1 : i);
    if (c < 0) lo = i + 1;
    else hi = i - 1;
  }
}

// x _lin y for a vector x and a vector y is (#y)>y?/:x, which the find of every item at once
// answers without a call per item (the definition's null test for floats agrees with find:
// a float vector holding 0n sums to 0n). Everything else goes to the definition.
K _lin(K a, K b) {
  if (a && b && a->t < 0 && a->n > 0 && b->t < 0) {
    K positions = findEach(b, a);
    if (!positions) return nullptr;  // the operands suit, so only an allocation failed
    I n = b->n, *p = kI(positions);
    for (I i = 0; i < a->n; i++) p[i] = p[i] < n;
    return positions;
  }
  return kdefApply(KDEF_LIN, a, b);
}

}  // namespace w
