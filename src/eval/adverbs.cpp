// Applying an item with its adverbs: plain application of a verb or function value, and the
// derived forms of over, scan, each, each-right, each-left and each-pair. The operand of an
// adverb at p is the item at p[-1], itself possibly an adverb (stacked adverbs).
#include "core/clone.h"
#include "core/functions.h"
#include "core/interrupt.h"
#include "core/state.h"
#include "core/tree.h"
#include "eval/apply.h"
#include "eval/execute.h"
#include "parse/primitives.h"
#include "verbs/compare.h"
#include "verbs/find.h"
#include "verbs/verbs.h"

namespace w {

namespace {

constexpr I MAX_CALLS = MAX_NESTED_CALLS;

// Atoms (and dictionaries, nil, functions) are one item; vectors and lists have n items.
bool isAtom(K x) { return x->t > 0; }
I itemCount(K x) { return isAtom(x) ? 1 : x->n; }
K itemOf(K x, I i) { return isAtom(x) ? ci(x) : itemAtIndex(x, i); }
// The same for an item that lives only while an operand is applied to it: numbers come from
// the executor's kept atoms, and go back there with releaseValue.
K passingItem(K x, I i) {
  if (x->t == -T_INT) return newInteger(kI(x)[i]);
  if (x->t == -T_FLOAT) return newFloat(kF(x)[i]);
  return itemOf(x, i);
}

K apply1(V* operand, K x) { return applyDerived(nullptr, operand, x); }
K apply2(V* operand, K x, K y) {
  return x ? applyDerived(x, operand, y) : applyDerived(nullptr, operand, y);
}

// Uniform atoms become a vector; a lone integer stays a one-element vector.
K demoteResults(K list) {
  K z = demote(list);
  if (z && z->t == T_INT) {
    K v = newK(-1, 1);
    if (!v) {
      cd(z);
      return nullptr;
    }
    kI(v)[0] = Ik(z);
    cd(z);
    return v;
  }
  return z;
}

I operandValence(V* operand) { return Item{*operand}.isAdverb() ? 1 : valence(*operand); }

bool isPrimitiveOperand(V* operand) { return isRow(*operand) && !Item{*operand}.isAdverb(); }

// A fast path returns null to decline; an error it raised is still an error.
bool fastPath(Fn2 f, K a, K b, K* out) {
  if (!f) return false;
  *out = f(a, b);
  return *out || !errorClear();
}

bool isTrue(K x) { return x && (x->t == T_INT || (x->t == -T_INT && x->n == 1)) && *kI(x) != 0; }

K joinStrings(C c, K b) {
  if (b->t != T_LIST) return kerr("type");
  I total = 0;
  for (I i = 0; i < b->n; i++) {
    K s = kK(b)[i];
    if (!s || (s->t != -T_CHAR && s->t != T_CHAR)) return kerr("type");
    total += s->n + (i ? 1 : 0);
  }
  K z = newK(-3, total);
  if (!z) return nullptr;
  C* out = kC(z);
  for (I i = 0; i < b->n; i++) {
    if (i) *out++ = c;
    K s = kK(b)[i];
    std::memcpy(out, kC(s), static_cast<size_t>(s->n));
    out += s->n;
  }
  return z;
}

K splitString(C c, K s) {
  if (s->t != -T_CHAR && s->t != T_CHAR) return kerr("type");
  const C* text = kC(s);
  const C* end = text + s->n;
  I pieces = 1;
  for (const C* p = text;
       (p = static_cast<const C*>(std::memchr(p, c, static_cast<size_t>(end - p)))); p++)
    pieces++;
  K z = newK(0, pieces);
  if (!z) return nullptr;
  const C* start = text;
  for (I k = 0; k < pieces; k++) {
    const C* cut =
        k + 1 < pieces
            ? static_cast<const C*>(std::memchr(start, c, static_cast<size_t>(end - start)))
            : end;
    K piece = newKraw(-T_CHAR, cut - start);
    if (!piece) {
      cd(z);
      return nullptr;
    }
    std::memcpy(kC(piece), start, static_cast<size_t>(cut - start));
    kK(z)[k] = piece;
    start = cut + 1;
  }
  return z;
}

K charOperand(V* operand) {
  // A table row is not a pointer to a K, so it has to be ruled out before the dereference. The
  // result is borrowed from the operand.
  if (isRow(*operand)) return nullptr;
  K x = *static_cast<K*>(*operand);
  return x && x->t == T_CHAR ? x : nullptr;
}

K overDyad(K a, V* p, K b) {
  V* operand = p - 1;
  K fast = nullptr;
  if (!a) {
    if (isPrimitiveOperand(operand)) {
      const TR& r = DT[row(*operand)];
      if (fastPath(r.alt_funcs.verb_over, nullptr, b, &fast)) return fast;
    }
    if (isAtom(b)) return ci(b);
    if (b->n == 0) {
      if (*operand == item(rowEquals) && b->t == -T_INT) return Ki(1);
      return isPrimitiveOperand(operand) ? kerr("length") : nullptr;
    }
  } else if (isPrimitiveOperand(operand)) {
    const TR& r = DT[row(*operand)];
    if (fastPath(r.alt_funcs.verb_over, a, b, &fast)) return fast;
  }
  K result = a ? ci(a) : itemOf(b, 0);
  if (!result) return nullptr;
  for (I i = a ? 0 : 1, n = itemCount(b); i < n; i++) {
    if (takeInterrupt()) {
      cd(result);
      return kerr("break");
    }
    K y = passingItem(b, i);
    if (!y) {
      cd(result);
      return nullptr;
    }
    K next = apply2(operand, result, y);
    releaseValue(y);
    releaseValue(result);
    if (!next) return nullptr;
    result = next;
  }
  return result;
}

// Repeat, while and converge forms; with collect set, every intermediate value is kept.
K overMonad(K a, V* p, K b, bool collect) {
  V* operand = p - 1;
  if (C c = 0; K ch = charOperand(operand)) {
    c = Ck(ch);
    return collect ? splitString(c, b) : joinStrings(c, b);
  }
  K list = collect ? newK(0, 0) : nullptr;
  if (collect && !list) return nullptr;
  auto keep = [&](K x) { return !collect || kap(&list, &x); };
  K current = ci(b);
  if (!keep(current)) {
    cd(current);
    cd(list);
    return nullptr;
  }
  auto finish = [&]() -> K {
    if (!collect) return current;
    cd(current);
    return demoteResults(list);
  };
  if (a && a->t == T_INT) {
    I n = Ik(a);
    if (n < 0) {
      cd(current);
      if (list) cd(list);
      return kerr("int");
    }
    for (I i = 0; i < n; i++) {
      if (takeInterrupt()) {
        cd(current);
        if (list) cd(list);
        return kerr("break");
      }
      K next = apply1(operand, current);
      cd(current);
      if (!next) {
        if (list) cd(list);
        return nullptr;
      }
      current = next;
      if (!keep(current)) {
        cd(current);
        cd(list);
        return nullptr;
      }
    }
    return finish();
  }
  if (a) {
    K test = a;
    V slot = &test;
    for (;;) {
      if (takeInterrupt()) {
        cd(current);
        if (list) cd(list);
        return kerr("break");
      }
      K t = applyDerived(nullptr, reinterpret_cast<V*>(&slot), current);
      if (!t) {
        cd(current);
        if (list) cd(list);
        return nullptr;
      }
      bool go = isTrue(t);
      cd(t);
      if (!go) return finish();
      K next = apply1(operand, current);
      cd(current);
      if (!next) {
        if (list) cd(list);
        return nullptr;
      }
      current = next;
      if (!keep(current)) {
        cd(current);
        cd(list);
        return nullptr;
      }
    }
  }
  bool integers = b->t == T_INT || b->t == -T_INT;
  for (;;) {
    if (takeInterrupt()) {
      cd(current);
      if (list) cd(list);
      return kerr("break");
    }
    K next = apply1(operand, current);
    if (!next) {
      cd(current);
      if (list) cd(list);
      return nullptr;
    }
    bool done = matchI(next, current) || matchI(next, b) ||
                (integers && (next->t == T_CHAR || next->t == -T_CHAR));
    if (done) {
      cd(next);
      return finish();
    }
    cd(current);
    current = next;
    if (!keep(current)) {
      cd(current);
      cd(list);
      return nullptr;
    }
  }
}

K scanDyad(K a, V* p, K b) {
  V* operand = p - 1;
  if (isPrimitiveOperand(operand)) {
    K fast = nullptr;
    if (fastPath(DT[row(*operand)].alt_funcs.verb_scan, a, b, &fast)) return fast;
  }
  if (!a && isAtom(b)) return ci(b);
  I n = itemCount(b);
  K list = newK(0, 0);
  if (!list) return nullptr;
  K result = a ? ci(a) : (n ? itemOf(b, 0) : nullptr);
  if (!result) return n || a ? (cd(list), nullptr) : list;
  if (!kap(&list, &result)) {
    cd(result);
    cd(list);
    return nullptr;
  }
  for (I i = a ? 0 : 1; i < n; i++) {
    if (takeInterrupt()) {
      cd(result);
      cd(list);
      return kerr("break");
    }
    K y = passingItem(b, i);
    if (!y) {
      cd(result);
      cd(list);
      return nullptr;
    }
    K next = apply2(operand, result, y);
    releaseValue(y);
    cd(result);
    if (!next) {
      cd(list);
      return nullptr;
    }
    result = next;
    if (!kap(&list, &result)) {
      cd(result);
      cd(list);
      return nullptr;
    }
  }
  cd(result);
  return demoteResults(list);
}

// The first count values of numbers become atoms in list after all; numbers is released.
bool spillNumbers(K numbers, I count, K list) {
  bool ok = true;
  for (I j = 0; ok && j < count; j++) {
    K atom = numbers->t == -T_INT ? Ki(kI(numbers)[j]) : Kf(kF(numbers)[j]);
    if (!atom) ok = false;
    else kK(list)[j] = atom;
  }
  cd(numbers);
  return ok;
}

// Each over one or two arguments; an atom argument is paired with every item of the other.
K eachOf(V* operand, K a, K b) {
  bool listA = a && !isAtom(a), listB = !isAtom(b);
  if (a && !listA && !listB) return apply2(operand, a, b);
  if (!a && !listB) return apply1(operand, b);
  if (listA && listB && a->n != b->n) return kerr("length");
  I n = listB ? b->n : a->n;
  K list = newK(0, n);
  if (!list) return nullptr;
  // While every result is a number atom of the first one's type, only its value is kept: the
  // vector the results would be gathered into, and the atom goes back for the next call.
  K numbers = nullptr;
  for (I i = 0; i < n; i++) {
    if (takeInterrupt()) {
      kerr("break");
      cd(list);
      list = nullptr;
      break;
    }
    K x = a ? (listA ? passingItem(a, i) : ci(a)) : nullptr;
    K y = listB ? passingItem(b, i) : ci(b);
    K z = (a && !x) || !y ? nullptr : (a ? apply2(operand, x, y) : apply1(operand, y));
    releaseValue(x);
    releaseValue(y);
    if (!z) {
      cd(list);
      list = nullptr;
      break;
    }
    if (i == 0 && !isRow(z) && (z->t == T_INT || z->t == T_FLOAT) &&
        !(numbers = newKraw(-z->t, n))) {
      cd(z);
      cd(list);
      list = nullptr;
      break;
    }
    if (numbers && !isRow(z) && z->t == -numbers->t) {
      if (z->t == T_INT) kI(numbers)[i] = Ik(z);
      else kF(numbers)[i] = Fk(z);
      releaseValue(z);
      continue;
    }
    if (numbers) {
      bool spilt = spillNumbers(numbers, i, list);
      numbers = nullptr;
      if (!spilt) {
        cd(z);
        cd(list);
        list = nullptr;
        break;
      }
    }
    kK(list)[i] = z;
  }
  if (numbers) {
    if (list) {
      cd(list);
      return numbers;
    }
    cd(numbers);
  }
  return list ? demoteResults(list) : nullptr;
}

enum class Side { Left, Right };

// Each-right pairs a with every item of b; each-left every item of a with b.
K eachSide(K a, V* p, K b, Side side) {
  V* operand = p - 1;
  K spread = side == Side::Right ? b : a;
  if (isAtom(spread)) return apply2(operand, a, b);
  K list = newK(0, spread->n);
  if (!list) return nullptr;
  for (I i = 0; i < spread->n; i++) {
    if (takeInterrupt()) {
      cd(list);
      return kerr("break");
    }
    K item = passingItem(spread, i);
    K z = item ? (side == Side::Right ? apply2(operand, a, item) : apply2(operand, item, b))
               : nullptr;
    releaseValue(item);
    if (!z) {
      cd(list);
      return nullptr;
    }
    kK(list)[i] = z;
  }
  return demoteResults(list);
}

K eachright2(K a, V* p, K b) {
  // Finding every item of b at once uses one index of a instead of a search per item.
  if (a && *(p - 1) == offsetWhat) {
    K found = findEach(a, b);
    // A null without an error means findEach declined, and the item-by-item path takes over; a
    // null with an error is final.
    if (found || !errorClear()) return found;
  }
  return eachSide(a, p, b, Side::Right);
}

K eachleft2(K a, V* p, K b) {
  // Each-left walks the items of a, so it cannot do without one; each-right can, because apply2
  // then makes monadic calls.
  if (!a) return kerr("valence");
  return eachSide(a, p, b, Side::Left);
}

K eachPair(K a, V* p, K b) {
  V* operand = p - 1;
  if (isPrimitiveOperand(operand)) {
    K fast = nullptr;
    if (fastPath(DT[row(*operand)].alt_funcs.verb_eachpair, a, b, &fast)) return fast;
  }
  if (isAtom(b)) return apply2(operand, a, b);
  if (b->n == 0 && !a) return kerr("length");
  I n = b->n;
  I pairs = n >= 2 ? n - 1 : 0;
  I extra = a && n ? 1 : 0;
  K list = newK(0, pairs + extra);
  if (!list) return nullptr;
  if (extra) {
    K first = itemOf(b, 0);
    K z = first ? apply2(operand, a, first) : nullptr;
    if (first) cd(first);
    if (!z) {
      cd(list);
      return nullptr;
    }
    kK(list)[0] = z;
  }
  for (I i = 0; i < pairs; i++) {
    if (takeInterrupt()) {
      cd(list);
      return kerr("break");
    }
    K later = itemOf(b, i + 1), earlier = itemOf(b, i);
    K z = later && earlier ? apply2(operand, later, earlier) : nullptr;
    if (later) cd(later);
    if (earlier) cd(earlier);
    if (!z) {
      cd(list);
      return nullptr;
    }
    kK(list)[extra + i] = z;
  }
  return demoteResults(list);
}

// The count shared by the bracket arguments k (n of them) from `from` on that are not atoms, or
// -1 when all are atoms. False with "valence" for a missing argument, "length" when two differ.
bool commonCount(K k, I n, I from, I* count) {
  *count = -1;
  for (I i = from; i < n; i++) {
    K x = k->t == T_LIST ? kK(k)[i] : k;
    if (!x) {
      kerr("valence");
      return false;
    }
    if (isAtom(x)) continue;
    if (*count >= 0 && x->n != *count) {
      kerr("length");
      return false;
    }
    *count = x->n;
  }
  return true;
}

}  // namespace

K applyDerived(K a, V* p, K b) {
  if (!p || !*p || !b) return nullptr;
  V q = *p;
  if (!Item{q}.isAdverb()) {
    // A primitive with all its arguments is called directly, without an argument list.
    if (isRow(q)) {
      const TR& r = DT[row(q)];
      if (a && r.arity == 2) return callDyadic(q, a, b);
      if (!a && r.arity == 1) return fn1(r)(b);
    }
    K list;
    K held = isRow(q) ? nullptr : *static_cast<K*>(q);
    // A plain lambda taking exactly these arguments is called with them, without a list.
    if (held && held->t == T_FUNC && held->n == KIND_LAMBDA && !LambdaView(held).boundArguments() &&
        LambdaView(held).parameters()->n == (a ? 2 : 1)) {
      K argv[2] = {a ? a : b, b};
      return applyFromStatement(held, argv, a ? 2 : 1);
    }
    bool indexesAtDepth = held && held->t != T_DICT && held->t != T_FUNC && held->t != -T_INT &&
                          !a && b->n > 0 && b->t != T_NIL;
    if (indexesAtDepth) {
      list = ci(b);
    } else {
      list = newK(0, a ? 2 : 1);
      if (!list) return nullptr;
      if (a) kK(list)[0] = ci(a);
      kK(list)[a ? 1 : 0] = ci(b);
    }
    if (state.calls.callDepth > MAX_CALLS) {
      cd(list);
      return kerr("stack");
    }
    state.calls.callDepth++;
    K z = applyToArguments(q, list);
    state.calls.callDepth--;
    cd(list);
    return z;
  }
  // The adverb joins the applied trail once for the whole derived application, so that a fault
  // of its own (lengths that differ, an empty fold) is shown there; faults of its operand are
  // recorded again by the operand.
  recordApplied(q);
  L r = row(q);
  V* operand = p - 1;
  I v = operandValence(operand);
  if (r == offsetOver) return v >= 2 ? overDyad(a, p, b) : overMonad(a, p, b, false);
  if (r == offsetScan) {
    if (v >= 2) {
      if (!a && charOperand(operand)) return splitString(Ck(charOperand(operand)), b);
      return scanDyad(a, p, b);
    }
    return overMonad(a, p, b, true);
  }
  if (r == offsetEach) return eachOf(operand, a, b);
  if (r == offsetEachright) return eachright2(a, p, b);
  if (r == offsetEachleft) return eachleft2(a, p, b);
  if (r == offsetEachpair) return eachPair(a, p, b);
  return kerr("nyi");
}

K applyBracketed(V* p, K k) {
  V q = *p;
  I n = k->t == T_LIST ? k->n : 1;
  auto arg = [&](I i) { return k->t == T_LIST ? kK(k)[i] : k; };
  if (!Item{q}.isAdverb()) {
    if (valence(q) < 3) {
      if (n >= 2) return applyDerived(arg(0), p, arg(1));
      return kerr("valence");
    }
    return applyToArguments(q, k);
  }
  L r = row(q);
  V* operand = p - 1;
  if (r == offsetOver || r == offsetScan) {
    if (n == 1) return r == offsetOver ? ci(arg(0)) : enlist(arg(0));
    // A monadic operand with two arguments repeats, loops while, or converges: f/[n;x].
    if (n == 2 && operandValence(operand) < 2 && arg(0) && arg(1))
      return overMonad(arg(0), p, arg(1), r == offsetScan);
    I count;
    if (!commonCount(k, n, 1, &count)) return nullptr;
    if (count < 0) count = 1;
    K result = ci(arg(0));
    K list = r == offsetScan ? newK(0, 0) : nullptr;
    if (r == offsetScan && (!list || !kap(&list, &result))) {
      cd(result);
      if (list) cd(list);
      return nullptr;
    }
    for (I j = 0; j < count; j++) {
      if (takeInterrupt()) {
        cd(result);
        if (list) cd(list);
        return kerr("break");
      }
      K args = newK(0, n);
      if (!args) {
        cd(result);
        if (list) cd(list);
        return nullptr;
      }
      kK(args)[0] = result;
      for (I i = 1; i < n; i++) kK(args)[i] = itemOf(arg(i), j);
      K next = applyToArguments(*operand, args);
      cd(args);
      if (!next) {
        if (list) cd(list);
        return nullptr;
      }
      result = next;
      if (list && !kap(&list, &result)) {
        cd(result);
        cd(list);
        return nullptr;
      }
    }
    if (list) {
      cd(result);
      return demoteResults(list);
    }
    return result;
  }
  if (r == offsetEach) {
    // One or two arguments pair as each itself pairs them, without a list made for each call.
    if (n <= 2 && arg(0) && arg(n - 1))
      return eachOf(operand, n == 2 ? arg(0) : nullptr, arg(n - 1));
    I count;
    if (!commonCount(k, n, 0, &count)) return nullptr;
    bool atoms = count < 0;
    if (atoms) count = 1;
    K list = newK(0, count);
    if (!list) return nullptr;
    for (I j = 0; j < count; j++) {
      if (takeInterrupt()) {
        cd(list);
        return kerr("break");
      }
      K args = newK(0, n);
      if (!args) {
        cd(list);
        return nullptr;
      }
      for (I i = 0; i < n; i++) kK(args)[i] = itemOf(arg(i), j);
      K z = applyToArguments(*operand, args);
      cd(args);
      if (!z) {
        cd(list);
        return nullptr;
      }
      kK(list)[j] = z;
    }
    return atoms ? collapse(list) : demoteResults(list);
  }
  if (r == offsetEachright || r == offsetEachleft) {
    if (n != 2) return kerr("valence");
    return r == offsetEachright ? eachright2(arg(0), p, arg(1)) : eachleft2(arg(0), p, arg(1));
  }
  if (r == offsetEachpair) return kerr("nyi");
  return applyToArguments(q, k);
}

}  // namespace w
