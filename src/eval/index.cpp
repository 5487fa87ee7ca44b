// Selection with @ and .: top-level indexing, indexing along a path one level per item, names
// reached through symbols, and a string evaluated with a dictionary as its scope.
#include "eval/index.h"

#include <cstring>

#include "core/clone.h"
#include "core/state.h"
#include "core/tree.h"
#include "eval/apply.h"
#include "eval/execute.h"
#include "parse/compile.h"
#include "verbs/group.h"
#include "verbs/verbs.h"

namespace w {

namespace {

// The nesting of the selection walkers (state.calls.indexDepth, see DepthGuard).
constexpr I MAX_INDEX_DEPTH = 2000;

bool isNil(K x) { return !x || x->t == T_NIL; }
bool isInteger(K x) { return x->t == T_INT || x->t == -T_INT; }
// Atoms that cannot be indexed into: numbers, characters, symbols and functions.
bool isPlainAtom(K x) { return x->t > 0 && x->t != T_DICT && x->t != T_NIL; }

// A missing item of a bracket argument list stands for nil.
K orNil(K x) { return x ? x : NIL; }

K oneItemList(K x) {
  K z = newK(T_LIST, 1);
  if (z) kK(z)[0] = ci(x);
  return z;
}

// Items of a list or vector at the given positions, every one checked before anything is built.
// A hash index has no items of its own to select: its slots name positions of another list.
K selectPositions(K a, const I* p, I n) {
  if (a->t == T_HASH) return kerr("type");
  I count = a->n;
  for (I k = 0; k < n; k++)
    if (p[k] < 0 || p[k] >= count) return kerr("index");
  K z = newK(a->t, n);
  if (!z) return nullptr;
  switch (a->t) {
    case -T_INT: {
      const I* s = kI(a);
      I* d = kI(z);
      for (I k = 0; k < n; k++) d[k] = s[p[k]];
      break;
    }
    case -T_FLOAT: {
      const F* s = kF(a);
      F* d = kF(z);
      for (I k = 0; k < n; k++) d[k] = s[p[k]];
      break;
    }
    case -T_CHAR: {
      const C* s = kC(a);
      C* d = kC(z);
      for (I k = 0; k < n; k++) d[k] = s[p[k]];
      break;
    }
    case -T_SYM: {
      S* s = kS(a);
      S* d = kS(z);
      for (I k = 0; k < n; k++) d[k] = s[p[k]];
      break;
    }
    default: {
      K* s = kK(a);
      K* d = kK(z);
      for (I k = 0; k < n; k++) d[k] = ci(s[p[k]]);
      return uniform(z);
    }
  }
  return z;
}

// Every value of a dictionary, in entry order.
K dictionaryValues(K d) {
  K z = newK(T_LIST, d->n);
  if (!z) return nullptr;
  for (I i = 0; i < d->n; i++) kK(z)[i] = ci(orNil(EV(DI(d, i))));
  return demote(z);
}

// The text b run with the entries of d as its variables. The scope is a private dictionary of
// fresh entries over the same values, so an assignment in the text neither grows nor changes
// the dictionary the caller holds.
K evaluateIn(K d, K b) {
  K scope = newK(T_DICT, d->n);
  if (!scope) return nullptr;
  for (I i = 0; i < d->n; i++) {
    K e = DI(d, i);
    K copy = newE(ES(e), ci(orNil(EV(e))));
    if (!copy) {
      cd(scope);
      return nullptr;
    }
    cd(*EAP(copy));
    *EAP(copy) = ci(orNil(*EAP(e)));
    kK(scope)[i] = copy;
  }
  I savedFll = state.compile.lineLength;
  K unit = wd_(kC(b), static_cast<int>(b->n), &scope, nullptr);
  state.compile.lineLength = savedFll;
  K z = unit ? runLine(unit) : nullptr;
  cd(scope);
  return z;
}

K walk(K a, K path, I level);

// The item of a path at a level, borrowed for a list and made for a vector (then *owned is
// set and the caller releases it).
K pathItem(K path, I level, K* owned) {
  *owned = nullptr;
  if (path->t == T_LIST) return orNil(kK(path)[level]);
  return *owned = itemAtIndex(path, level);
}

// A nil, vector or list index at a level of the path: each of its items selects there and the
// rest of the path applies to every selected item.
K fanOut(K x, K i, K path, I level) {
  DepthGuard guard(state.calls.indexDepth, MAX_INDEX_DEPTH);
  if (guard.tooDeep()) return kerr("stack");
  bool last = level + 1 >= path->n;
  if (isNil(i)) {
    if (last) return x->t == T_DICT ? dictionaryValues(x) : ci(x);
    if (x->t > 0 && x->t != T_DICT) return walk(x, path, level + 1);
    I n = x->n;
    K z = newK(T_LIST, n);
    if (!z) return nullptr;
    for (I k = 0; k < n; k++) {
      K item = x->t == T_DICT ? orNil(EV(DI(x, k))) : nullptr;
      K owned = nullptr;
      if (!item) item = owned = itemAtIndex(x, k);
      K r = item ? walk(item, path, level + 1) : nullptr;
      if (owned) cd(owned);
      if (!r) {
        cd(z);
        return nullptr;
      }
      kK(z)[k] = r;
    }
    return uniform(z);
  }
  if (isPlainAtom(x)) return kerr("rank");
  if (last) return at_verb(x, i);
  I n = i->n;
  K z = newK(T_LIST, n);
  if (!z) return nullptr;
  for (I k = 0; k < n; k++) {
    K owned = nullptr;
    K ik = i->t == T_LIST ? orNil(kK(i)[k]) : (owned = itemAtIndex(i, k));
    K r = nullptr;
    if (!ik) {
    } else if (ik->t <= 0 || ik->t == T_NIL) {
      r = fanOut(x, ik, path, level);
    } else {
      K selected = at_verb(x, ik);
      r = selected ? walk(selected, path, level + 1) : nullptr;
      if (selected) cd(selected);
    }
    if (owned) cd(owned);
    if (!r) {
      cd(z);
      return nullptr;
    }
    kK(z)[k] = r;
  }
  return uniform(z);
}

// a indexed along path from level on. Atom indices go down a level at a time without
// recursion; a multi-valued index fans out.
K walk(K a, K path, I level) {
  K x = ci(a);
  for (; level < path->n; level++) {
    K owned = nullptr;
    K i = pathItem(path, level, &owned);
    if (!i) {
      cd(x);
      return nullptr;
    }
    K y;
    if (i->t <= 0 || i->t == T_NIL) {
      y = fanOut(x, i, path, level);
      level = path->n;
    } else {
      y = isPlainAtom(x) ? kerr("rank") : at_verb(x, i);
    }
    if (owned) cd(owned);
    cd(x);
    if (!y) return nullptr;
    x = y;
  }
  return x;
}

}  // namespace

K uniform(K x) {
  if (!x || x->t != T_LIST) return x;
  I t = commonAtomType(x);
  if (!t) return x;
  SavedError saved;
  K v = gather(x, t);
  if (!v) {
    saved.restore();
    return x;
  }
  cd(x);
  return v;
}

K* variableSlot(K s, I create) {
  cS name = Sk(s);
  // Component names starting with an underscore are reserved; through a symbol that is a
  // domain error like any other name that cannot be a variable. The empty name is the root of
  // the tree, which may be read but never replaced.
  bool reserved = name[0] == '_' || std::strstr(name, "._");
  if (!validName(name) || reserved || (create && !name[0])) {
    kerr("domain");
    return nullptr;
  }
  return denameS(d_, name, create);
}

I atomI(K a) { return a->t > 0 ? 1 : 0; }

K atom(K a) { return Ki(atomI(a)); }

K at_verb(K a, K b) {
  DepthGuard guard(state.calls.indexDepth, MAX_INDEX_DEPTH);
  if (guard.tooDeep()) return kerr("stack");
  if (b->t == T_LIST) {
    I n = b->n;
    K z = newK(T_LIST, n);
    if (!z) return nullptr;
    for (I k = 0; k < n; k++) {
      K r = at_verb(a, orNil(kK(b)[k]));
      if (!r) {
        cd(z);
        return nullptr;
      }
      kK(z)[k] = r;
    }
    return uniform(z);
  }
  if (a->t == T_NIL) {
    if (isInteger(b)) return ci(b);
    if (b->t == T_SYM || b->t == T_NIL) return _n();
    if (b->t == -T_SYM) {
      K z = newK(T_LIST, b->n);
      if (!z) return nullptr;
      for (I k = 0; k < b->n; k++) kK(z)[k] = _n();
      return z;
    }
    return kerr("type");
  }
  if (b->t == T_NIL) {
    if (a->t == T_DICT) return dictionaryValues(a);
    if (a->t == T_FUNC) return dot(a, b);
    return ci(a);
  }
  if (isInteger(b)) {
    if (a->t <= 0) {
      if (b->t == -T_INT) return selectPositions(a, kI(b), b->n);
      I i = Ik(b);
      if (i < 0 || i >= a->n) return kerr("index");
      return itemAtIndex(a, i);
    }
    if (a->t == T_FUNC) {
      K args = oneItemList(b);
      if (!args) return nullptr;
      K z = dot(a, args);
      cd(args);
      return z;
    }
    return kerr("type");
  }
  if (a->t == T_DICT) {
    if (b->t == T_CHAR || b->t == -T_CHAR) return evaluateIn(a, b);
    if (b->t == T_SYM) return ci(lookup(a, Sk(b)));
    if (b->t == -T_SYM) {
      K z = newK(T_LIST, b->n);
      if (!z) return nullptr;
      for (I k = 0; k < b->n; k++) kK(z)[k] = ci(lookup(a, kS(b)[k]));
      return uniform(z);
    }
  }
  return kerr("type");
}

K at(K x, K y) {
  if (x->t == T_SYM) {
    if (!isInteger(y)) return kerr("nyi");
    K* slot = variableSlot(x, 1);
    if (!slot) return nullptr;
    if (isNil(*slot)) return ci(y);
    return at_verb(*slot, y);
  }
  if (x->t == T_FUNC) {
    K args = oneItemList(y);
    if (!args) return nullptr;
    K z = dot(x, args);
    cd(args);
    return z;
  }
  return at_verb(x, y);
}

K dot(K a, K b) {
  if (a->t == T_FUNC) {
    K f = a;
    return applyToArguments(&f, b);
  }
  return of(a, b);
}

namespace {

// `of` once a symbol has been resolved: a symbol here is an atom like any other.
K ofValue(K a, K b) {
  if (b->t == T_LIST && b->n == 0) return ci(a);
  if (a->t == T_NIL) {
    if (b->t == T_INT) return ci(b);
    if (b->t == T_SYM || b->t == -T_SYM) return _n();
    if (b->t == T_LIST && b->n == 1) return ci(orNil(kK(b)[0]));
    if (b->t == T_LIST) return demote(ci(b));
    if (b->t == T_NIL || (b->t == -T_CHAR && b->n == 0)) return newK(T_LIST, 0);
    return kerr("type");
  }
  if (b->t == T_NIL) return a->t == T_DICT ? dictionaryValues(a) : ci(a);
  if (isPlainAtom(a)) return kerr("rank");
  if (a->t == T_DICT || a->t == T_LIST) {
    if (b->t == T_LIST || b->t == -T_INT || b->t == -T_SYM) return walk(a, b, 0);
    if (b->t == T_INT || b->t == T_SYM) return at_verb(a, b);
    return kerr("type");
  }
  // A vector: a one-item integer path is its item, and a list holds independent indices.
  if (b->t == -T_INT && b->n == 1) {
    K i = Ki(kI(b)[0]);
    if (!i) return nullptr;
    K z = at_verb(a, i);
    cd(i);
    return z;
  }
  if (b->t == T_LIST) {
    // Collapsing a list of one item gives that item: no list needs to be built.
    if (b->n == 1) return at_verb(a, orNil(kK(b)[0]));
    K z = at_verb(a, b);
    return z ? collapse(z) : nullptr;
  }
  return kerr("type");
}

}  // namespace

K of(K a, K b) {
  if (!b) b = NIL;
  if (b->t == T_LIST && b->n == 0) return ci(a);
  if (a->t == T_SYM) {
    cS name = Sk(a);
    if (std::strchr(name, '_') || std::strchr(name, 26)) return kerr("domain");
    K* slot = variableSlot(a, 1);
    if (!slot) return nullptr;
    return ofValue(orNil(*slot), b);
  }
  return ofValue(a, b);
}

}  // namespace w
