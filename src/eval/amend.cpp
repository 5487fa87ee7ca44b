// Amend with @ and . and through assignment: the selected parts of a value replaced, or changed
// by a function, in place wherever the value is held once; and the error trap .[f;args;:].
#include <cstring>
#include <vector>

#include "core/clone.h"
#include "core/dictindex.h"
#include "core/functions.h"
#include "core/state.h"
#include "core/tree.h"
#include "eval/apply.h"
#include "eval/execute.h"
#include "eval/index.h"
#include "parse/primitives.h"
#include "verbs/group.h"
#include "verbs/verbs.h"

namespace w {

namespace {

// The nesting of at_ref (state.calls.amendDepth), which follows the nesting of the index.
constexpr I MAX_AMEND_DEPTH = 2000;

enum class Kind { Colon, Dyadic, Monadic, General };

// How the value to store is made from the old one, decided once per amend. `safe` says that
// making it runs no code of the user's, so nothing can reach the target while it changes.
struct Amender {
  K f;
  Kind kind;
  L row;
  bool safe;
};

bool fail(cS message) {
  kerr(message);
  return false;
}

bool isNil(K x) { return !x || x->t == T_NIL; }
bool isPlainAtom(K x) { return x->t > 0 && x->t != T_DICT && x->t != T_NIL; }

// The one row of a derived verb that is nothing but a primitive, or -1.
L soleRow(K c) {
  if (!c || c->t != T_FUNC || c->n != KIND_DERIVED || DerivedView(c).boundArguments()) return -1;
  K code = DerivedView(c).code();
  if (!code || code->n < 1) return -1;
  V* items = codeItems(code);
  if (!items[0] || !isRow(items[0]) || items[1]) return -1;
  return row(items[0]);
}

// Verbs whose application may call a function value: those can run user code.
bool mayCallFunctions(L r) {
  return r == rowAt || r == rowDot || r == rowDotMonadic || r == rowWhat;
}

Amender classify(K c, K y) {
  Amender m{c, Kind::General, -1, false};
  if (isBareColon(c)) {
    m.kind = Kind::Colon;
    m.safe = true;
    return m;
  }
  L r = soleRow(c);
  if (r < 0) return m;
  // A verb written alone as an argument is compiled as one of its two forms; the amend uses the
  // monadic one when there is no new value and the dyadic one when there is (the verb rows
  // come in pairs, monadic first).
  if (r >= DT_VERB_OFFSET && r < DT_SPECIAL_VERB_OFFSET) {
    bool dyadic = (r - DT_VERB_OFFSET) % 2 == 1;
    if (dyadic && !y) r--;
    if (!dyadic && y) r++;
  }
  recordApplied(item(r));
  m.safe = r >= DT_VERB_OFFSET && r < DT_SPECIAL_VERB_OFFSET && !mayCallFunctions(r);
  if (Item{item(r)}.isAdverb()) return m;
  if (DT[r].arity == 2 && y) m.kind = Kind::Dyadic;
  if (DT[r].arity == 1 && !y) m.kind = Kind::Monadic;
  m.row = r;
  return m;
}

// The new value for an old one; old and y are borrowed.
K apply(const Amender& m, K old, K y) {
  K z;
  switch (m.kind) {
    case Kind::Colon: return y ? ci(y) : _n();
    case Kind::Dyadic: z = fn2(DT[m.row])(old, y); break;
    case Kind::Monadic: z = fn1(DT[m.row])(old); break;
    default: {
      K args = newK(T_LIST, y ? 2 : 1);
      if (!args) return nullptr;
      kK(args)[0] = ci(old);
      if (y) kK(args)[1] = ci(y);
      z = specialAmendDot(m.f, args);
      cd(args);
    }
  }
  // A function whose body is empty answers with the separator's row, which means nil.
  if (z && isRow(z)) z = _n();
  return z;
}

// x,y stored where x stands, when the amend joins and only the slot holds x: 1 done, 0 not
// applicable, -1 failed with x as it was.
I joinInPlace(K* p, const Amender& m, K y) {
  if (m.kind != Kind::Dyadic || !y || m.row != rowJoin) return 0;
  return appendInPlace(p, y);
}

// Makes *p safe to change in place: a value held elsewhere too is replaced by a shallow copy
// whose items are shared, each gaining a reference. Counts are shallow, so this is right only
// for a holder that is itself held once all the way up from the name being amended: every
// amend owns each level in turn on its way down.
bool own(K* p) {
  K x = *p;
  if (rc(x) <= 1 || x->t == T_NIL || isPlainAtom(x)) return true;
  K y = newK(x->t, x->n);
  if (!y) return false;
  // Compiled names reach values through the entries of dictionaries: a copied dictionary
  // leaves them pointing into the old one, if a name was ever resolved through it.
  if (x->t == T_DICT && (x->_c & NAMED_DICTIONARY)) treeChanged();
  if (x->t == T_LIST || x->t == T_DICT) {
    for (I i = 0; i < x->n; i++) kK(y)[i] = ci(kK(x)[i]);
  } else {
    std::memcpy(kV(y), kV(x), static_cast<size_t>(x->n * bp(x->t)));
  }
  cd(x);
  *p = y;
  return true;
}

// A dictionary put into or taken out of a slot can leave compiled names pointing elsewhere.
void noteReplaced(K old, K z) {
  if ((old && old->t == T_DICT) || (z && z->t == T_DICT)) treeChanged();
}

// The part of y that goes with item k of the index: y itself unless it is split.
K part(K y, bool split, I k) {
  if (!y) return nullptr;
  return split ? itemAtIndex(y, k) : ci(y);
}

uint64_t readBits(K x, I pos) {
  uint64_t bits = 0;
  std::memcpy(&bits, kC(x) + pos * bp(x->t), static_cast<size_t>(bp(x->t)));
  return bits;
}

void writeBits(K x, I pos, uint64_t bits) {
  std::memcpy(kC(x) + pos * bp(x->t), &bits, static_cast<size_t>(bp(x->t)));
}

// Stores z (consumed) at pos of the vector *p, held once: a value of another type turns the
// vector into a general list first.
bool storeVector(K* p, I pos, K z) {
  K x = *p;
  if (z->t == -x->t) {
    writeAtom(x, pos, z);
    cd(z);
    return true;
  }
  K list = promote(x);
  if (!list) {
    cd(z);
    return false;
  }
  cd(kK(list)[pos]);
  kK(list)[pos] = z;
  cd(x);
  *p = uniform(list);
  return true;
}

// The vector *p, held once, amended at positions that are all in range. Writes made in place
// are remembered so that a failure part way puts every element back.
bool amendVector(K* p, const I* pos, I n, K y, bool split, const Amender& m) {
  K x = *p;
  I t = -x->t;
  if (m.kind == Kind::Colon && y && ((!split && y->t == t) || (split && y->t == x->t))) {
    switch (x->t) {
      case -T_INT: {
        I* d = kI(x);
        if (split) {
          for (I k = 0; k < n; k++) d[pos[k]] = kI(y)[k];
        } else {
          I v = Ik(y);
          for (I k = 0; k < n; k++) d[pos[k]] = v;
        }
        break;
      }
      case -T_FLOAT: {
        F* d = kF(x);
        if (split) {
          for (I k = 0; k < n; k++) d[pos[k]] = kF(y)[k];
        } else {
          F v = Fk(y);
          for (I k = 0; k < n; k++) d[pos[k]] = v;
        }
        break;
      }
      case -T_CHAR: {
        C* d = kC(x);
        if (split) {
          for (I k = 0; k < n; k++) d[pos[k]] = kC(y)[k];
        } else {
          C v = Ck(y);
          for (I k = 0; k < n; k++) d[pos[k]] = v;
        }
        break;
      }
      default: {
        S* d = kS(x);
        if (split) {
          for (I k = 0; k < n; k++) d[pos[k]] = kS(y)[k];
        } else {
          S v = Sk(y);
          for (I k = 0; k < n; k++) d[pos[k]] = v;
        }
        break;
      }
    }
    return true;
  }
  std::vector<uint64_t> saved;
  K list = nullptr;  // x as a general list, once some new value is not an atom of its type
  I k = 0;
  for (; k < n; k++) {
    K yk = part(y, split, k);
    if (y && !yk) break;
    K z;
    if (m.kind == Kind::Colon) {
      z = yk ? ci(yk) : _n();
    } else {
      K old = list ? ci(kK(list)[pos[k]]) : itemAtIndex(x, pos[k]);
      z = old ? apply(m, old, yk) : nullptr;
      if (old) cd(old);
    }
    if (yk) cd(yk);
    if (!z) break;
    if (!list && z->t == t) {
      saved.push_back(readBits(x, pos[k]));
      writeAtom(x, pos[k], z);
      cd(z);
      continue;
    }
    if (!list && !(list = promote(x))) {
      cd(z);
      break;
    }
    cd(kK(list)[pos[k]]);
    kK(list)[pos[k]] = z;
  }
  if (k == n) {
    if (list) {
      cd(x);
      *p = uniform(list);
    }
    return true;
  }
  if (list) cd(list);
  for (size_t j = saved.size(); j-- > 0;) writeBits(x, pos[j], saved[j]);
  return false;
}

// The values in the given slots amended in order; a failure part way gives every slot its old
// value back. The old values are kept alive until the end for that.
bool amendSlots(const std::vector<K*>& slots, K y, bool split, const Amender& m) {
  std::vector<K> olds;
  olds.reserve(slots.size());
  bool ok = true;
  for (size_t k = 0; k < slots.size(); k++) {
    K yk = part(y, split, static_cast<I>(k));
    if (y && !yk) {
      ok = false;
      break;
    }
    // A single place has nothing after it to undo, so it may grow where it stands.
    I grown = slots.size() == 1 ? joinInPlace(slots[k], m, yk) : 0;
    if (grown) {
      cd(yk);
      ok = grown > 0;
      break;
    }
    K z = apply(m, *slots[k], yk);
    if (yk) cd(yk);
    if (!z) {
      ok = false;
      break;
    }
    noteReplaced(*slots[k], z);
    olds.push_back(*slots[k]);
    *slots[k] = z;
  }
  if (ok) {
    for (K old : olds) cd(old);
    return true;
  }
  for (size_t k = olds.size(); k-- > 0;) {
    cd(*slots[k]);
    *slots[k] = olds[k];
  }
  return false;
}

I entryPlace(K d, S key) { return dictFind(d, key); }

// Takes back the entries an amend created in *p (all after the first `before`), or the whole
// dictionary when *p was nil before.
void dropCreated(K* p, I before, bool wasNil) {
  treeChanged();
  if (wasNil) {
    if ((*p)->t == T_NIL) return;
    cd(*p);
    *p = _n();
    return;
  }
  K d = *p;
  while (d->n > before) {
    d->n--;
    cd(kK(d)[d->n]);
    kK(d)[d->n] = nullptr;
  }
}

bool dot_ref(K* p, K path, I level, K y, const Amender& m);
bool at_ref(K* p, K i, K path, I level, K y, const Amender& m);

// The entries of the dictionary (or nil) in *p with the given names, created when missing and
// each held once, as their places in *p.
bool entriesFor(K* p, const S* keys, I n, std::vector<I>& places) {
  if ((*p)->t != T_NIL && !own(p)) return false;
  places.resize(static_cast<size_t>(n));
  for (I k = 0; k < n; k++) {
    I j = (*p)->t == T_DICT ? entryPlace(*p, keys[k]) : -1;
    if (j < 0) {
      if (!newEntryIn(p, keys[k])) return false;
      j = (*p)->n - 1;
    }
    places[static_cast<size_t>(k)] = j;
  }
  // A shared entry is copied like any value; names compiled into the old one through this
  // dictionary are then stale.
  for (I j : places) {
    if (rc(kK(*p)[j]) > 1 && ((*p)->_c & NAMED_DICTIONARY)) treeChanged();
    if (!own(&kK(*p)[j])) return false;
  }
  return true;
}

// Amends the entries named by keys in the dictionary (or nil) in *p.
bool atKeys(K* p, const S* keys, I n, K path, I level, K y, bool split, const Amender& m) {
  bool wasNil = (*p)->t == T_NIL;
  I before = wasNil ? 0 : (*p)->n;
  std::vector<I> places;
  bool ok = entriesFor(p, keys, n, places);
  if (ok && level + 1 >= path->n) {
    std::vector<K*> slots;
    slots.reserve(places.size());
    for (I j : places) slots.push_back(EVP(DI(*p, j)));
    ok = amendSlots(slots, y, split, m);
  } else if (ok) {
    for (I k = 0; ok && k < n; k++) {
      K yk = part(y, split, k);
      ok = (!y || yk) &&
           dot_ref(EVP(DI(*p, places[static_cast<size_t>(k)])), path, level + 1, yk, m);
      if (yk) cd(yk);
    }
  }
  if (!ok) dropCreated(p, before, wasNil);
  return ok;
}

// Amends the list or vector in *p at positions, each checked against its count first.
bool atPositions(K* p, const I* pos, I n, K path, I level, K y, bool split, const Amender& m) {
  for (I k = 0; k < n; k++)
    if (pos[k] < 0 || pos[k] >= (*p)->n) return fail("index");
  if (!own(p)) return false;
  bool last = level + 1 >= path->n;
  if (last && (*p)->t < 0) return amendVector(p, pos, n, y, split, m);
  if (last) {
    std::vector<K*> slots;
    slots.reserve(static_cast<size_t>(n));
    for (I k = 0; k < n; k++) slots.push_back(&kK(*p)[pos[k]]);
    if (!amendSlots(slots, y, split, m)) return false;
    *p = uniform(*p);
    return true;
  }
  // Deeper levels under several positions: reached only by an amend that works on its own
  // copy (see amendSlot), so a failure part way leaves nothing to undo.
  for (I k = 0; k < n; k++) {
    K yk = part(y, split, k);
    if (y && !yk) return false;
    bool ok;
    if ((*p)->t < 0) {
      K item = itemAtIndex(*p, pos[k]);
      ok = item && dot_ref(&item, path, level + 1, yk, m);
      if (ok) ok = storeVector(p, pos[k], item);
      else if (item) cd(item);
    } else {
      ok = dot_ref(&kK(*p)[pos[k]], path, level + 1, yk, m);
    }
    if (yk) cd(yk);
    if (!ok) return false;
  }
  *p = uniform(*p);
  return true;
}

bool allOfType(K list, I t) {
  for (I k = 0; k < list->n; k++)
    if (!kK(list)[k] || kK(list)[k]->t != t) return false;
  return true;
}

// A nil index: every item of a list or vector, every entry of a dictionary, else the whole.
bool atAll(K* p, K path, I level, K y, const Amender& m) {
  K x = *p;
  bool split = y && y->t <= 0;
  if (x->t <= 0 || x->t == T_DICT) {
    if (split && y->n != x->n) return fail("length");
    if (x->n == 0) return true;
  }
  if (x->t <= 0) {
    std::vector<I> pos(static_cast<size_t>(x->n));
    for (I k = 0; k < x->n; k++) pos[static_cast<size_t>(k)] = k;
    return atPositions(p, pos.data(), x->n, path, level, y, split, m);
  }
  if (x->t == T_DICT) {
    std::vector<S> keys(static_cast<size_t>(x->n));
    for (I k = 0; k < x->n; k++) keys[static_cast<size_t>(k)] = ES(DI(x, k));
    return atKeys(p, keys.data(), x->n, path, level, y, split, m);
  }
  return dot_ref(p, path, level + 1, y, m);
}

// An atom index at one level.
bool atOne(K* p, K i, K path, I level, K y, const Amender& m) {
  K x = *p;
  if (i->t == T_INT) {
    if (x->t == T_DICT) return fail("type");
    I pos = Ik(i);
    if (x->t == T_NIL || pos < 0 || pos >= x->n) return fail("index");
    if (!own(p)) return false;
    x = *p;
    if (x->t < 0) {
      if (m.kind == Kind::Colon && y && y->t == -x->t && level + 1 >= path->n) {
        writeAtom(x, pos, y);
        return true;
      }
      // An item of a vector is an atom: amended as a value of its own and stored back.
      K item = itemAtIndex(x, pos);
      if (!item) return false;
      if (!dot_ref(&item, path, level + 1, y, m)) {
        cd(item);
        return false;
      }
      return storeVector(p, pos, item);
    }
    K* s = &kK(x)[pos];
    if (!dot_ref(s, path, level + 1, y, m)) return false;
    if ((*s)->t > 0) *p = uniform(*p);
    return true;
  }
  if (i->t == T_SYM) {
    if (x->t != T_DICT && x->t != T_NIL) return fail("type");
    S key = Sk(i);
    return atKeys(p, &key, 1, path, level, y, false, m);
  }
  if (x->t <= 0 && (i->t == T_FLOAT || i->t == T_CHAR)) return fail("int");
  return fail("type");
}

// A vector or list index at one level: several places, y split among them when it is a list.
bool atMany(K* p, K i, K path, I level, K y, const Amender& m) {
  I n = i->n;
  if (n == 0) return true;
  bool split = y && y->t <= 0;
  if (split && y->n != n) return fail("length");
  K x = *p;
  if (x->t <= 0) {
    if (i->t == -T_INT) return atPositions(p, kI(i), n, path, level, y, split, m);
    if (i->t == T_LIST && allOfType(i, T_INT)) {
      std::vector<I> pos(static_cast<size_t>(n));
      for (I k = 0; k < n; k++) pos[static_cast<size_t>(k)] = Ik(kK(i)[k]);
      return atPositions(p, pos.data(), n, path, level, y, split, m);
    }
    if (i->t == -T_FLOAT || i->t == -T_CHAR) return fail("int");
    if (i->t < 0) return fail("type");
  } else {
    if (i->t == -T_SYM) return atKeys(p, kS(i), n, path, level, y, split, m);
    if (i->t == T_LIST && allOfType(i, T_SYM)) {
      std::vector<S> keys(static_cast<size_t>(n));
      for (I k = 0; k < n; k++) keys[static_cast<size_t>(k)] = Sk(kK(i)[k]);
      return atKeys(p, keys.data(), n, path, level, y, split, m);
    }
    if (i->t < 0) return fail("type");
  }
  // A nested index: each item selects at this same level with its own part of y.
  for (I k = 0; k < n; k++) {
    K yk = part(y, split, k);
    if (y && !yk) return false;
    K ik = kK(i)[k];
    bool ok = at_ref(p, ik ? ik : NIL, path, level, yk, m);
    if (yk) cd(yk);
    if (!ok) return false;
  }
  return true;
}

// Applies index i at `level` of the path to the value in *p.
bool at_ref(K* p, K i, K path, I level, K y, const Amender& m) {
  DepthGuard guard(state.calls.amendDepth, MAX_AMEND_DEPTH);
  if (guard.tooDeep()) return fail("stack");
  // A hash index is read only: its slots are positions in the list it was built from.
  if ((*p)->t == T_HASH) return fail("type");
  if (isNil(i)) return atAll(p, path, level, y, m);
  if (isPlainAtom(*p)) return fail("rank");
  return i->t > 0 ? atOne(p, i, path, level, y, m) : atMany(p, i, path, level, y, m);
}

// Amends the value in *p along path from level on.
bool dot_ref(K* p, K path, I level, K y, const Amender& m) {
  if (!*p) *p = _n();
  if (level >= path->n) {
    if (I grown = joinInPlace(p, m, y)) return grown > 0;
    K z = apply(m, *p, y);
    if (!z) return false;
    noteReplaced(*p, z);
    cd(*p);
    *p = z;
    return true;
  }
  K i = kK(path)[level];
  return at_ref(p, i ? i : NIL, path, level, y, m);
}

// The path as a list of one index per level: a vector gives one level per element, and any
// other single value is a path of one level.
K pathList(K b) {
  if (!b) b = NIL;
  if (b->t == T_LIST) return ci(b);
  if (b->t < 0) return promote(b);
  K z = newK(T_LIST, 1);
  if (z) kK(z)[0] = ci(b);
  return z;
}

bool isAtomIndex(K i) { return i && (i->t == T_INT || i->t == T_SYM); }

// Whether the amend touches one place, or several only at the last level through an index of
// atoms: those amends undo themselves on failure and may work in place. Any other amend works
// on a copy of the target that replaces it only once everything succeeded.
bool undoable(K path) {
  I n = path->n;
  for (I level = 0; level + 1 < n; level++)
    if (!isAtomIndex(kK(path)[level])) return false;
  if (n == 0) return true;
  K i = kK(path)[n - 1];
  if (!i || i->t != T_LIST) return true;
  return allOfType(i, T_INT) || allOfType(i, T_SYM);
}

// Amends the variable or value slot at `slot` in place.
bool amendSlot(K* slot, K b, K c, K y) {
  K path = pathList(b);
  if (!path) return false;
  Amender m = classify(c, y);
  bool ok;
  if (!*slot) *slot = _n();
  if (m.safe && undoable(path)) {
    ok = dot_ref(slot, path, 0, y, m);
  } else {
    // Held once more, the target is copied as it is changed; user code run by the amend sees
    // the variable as it was, and the copy replaces it at the end.
    K work = ci(*slot);
    ok = dot_ref(&work, path, 0, y, m);
    if (ok) {
      K old = *slot;
      noteReplaced(old, work);
      *slot = work;
      cd(old);
    } else {
      cd(work);
    }
  }
  cd(path);
  return ok;
}

// The trap: f applied to args, as (0;result), or (1;message) with the error marked as caught.
K trap(K f, K args) {
  // While state.unwind.trapping is set the console neither shows nor suspends on an error inside f.
  I savedTrap = state.unwind.trapping;
  state.unwind.trapping = 1;
  K z = dot(f, args ? args : NIL);
  state.unwind.trapping = savedTrap;
  if (z && isRow(z)) z = _n();
  K flag = Ki(z ? 0 : 1);
  K result = z;
  if (!z) {
    size_t length = std::strlen(state.unwind.errmsg);
    result = newK(-T_CHAR, static_cast<I>(length));
    if (result) std::memcpy(kC(result), state.unwind.errmsg, length);
  }
  K pair = newK(T_LIST, 2);
  if (!OOM_CD(0, flag, result, pair, KEND)) return nullptr;
  kK(pair)[0] = flag;
  kK(pair)[1] = result;
  if (!z) {
    // The error is now a value: marked as caught, and its text cleared so the result shows.
    // Lists a return was taken in before the error unwind no further.
    state.unwind.leaving = Unwind::Caught;
    state.unwind.leavingList = 0;
    clearError();
  }
  return pair;
}

}  // namespace

void writeAtom(K x, I pos, K z) {
  switch (x->t) {
    case -T_INT: kI(x)[pos] = Ik(z); break;
    case -T_FLOAT: kF(x)[pos] = Fk(z); break;
    case -T_CHAR: kC(x)[pos] = Ck(z); break;
    default: kS(x)[pos] = Sk(z); break;
  }
}

I isBareColon(K c) {
  if (!c || c->t != T_FUNC || c->n != KIND_DERIVED) return 0;
  DerivedView verb(c);
  return !verb.boundArguments() && verb.code() && verb.code()->n >= 1 &&
         verb.items()[0] == offsetColon && !verb.items()[1];
}

K specialAmendDot(K c, K args) {
  if (isBareColon(c)) return args->n > 1 && kK(args)[1] ? ci(kK(args)[1]) : _n();
  K f = c;
  return applyToArguments(&f, args);
}

K dot_tetradic(K a, K b, K c, K y) {
  if (!a || !c) return kerr("valence");
  if (!y && isBareColon(c)) return trap(a, b);
  if (a->t == T_SYM) {
    K* slot = variableSlot(a, 1);
    if (!slot || !amendSlot(slot, b, c, y)) return nullptr;
    return ci(a);
  }
  // A value is amended as a copy: held once more here, whatever changes is copied first.
  K path = pathList(b);
  if (!path) return nullptr;
  K work = ci(a);
  bool ok = dot_ref(&work, path, 0, y, classify(c, y));
  cd(path);
  if (!ok) {
    cd(work);
    return nullptr;
  }
  return work;
}

K at_tetradic(K a, K b, K c, K y) {
  K path = newK(T_LIST, 1);
  if (!path) return nullptr;
  kK(path)[0] = b ? ci(b) : _n();
  K z = dot_tetradic(a, path, c, y);
  cd(path);
  return z;
}

I amendInPlace(K* g, K b, K c, K y) {
  if (!*g) *g = _n();
  // A variable holding a symbol is a reference: amending part of it amends the named variable.
  bool reference = (*g)->t == T_SYM && b && b->t <= 0 && b->n > 0;
  K* slot = g;
  if (reference && !(slot = variableSlot(*g, 1))) return 0;
  return amendSlot(slot, b, c, y) ? 1 : 0;
}

K dot_tetradic_2(K* g, K b, K c, K y) { return amendInPlace(g, b, c, y) ? ci(*g) : nullptr; }

I appendInPlace(K* p, K y) {
  K x = *p;
  if (!x || !y || rc(x) != 1) return 0;
  I t = x->t;
  if (t < -T_SYM || t > T_LIST) return 0;
  if (t < 0 && y->t == -t && sz(t, x->n + 1) <= (I(1) << kclass(x))) {
    // One element into room the block already has: the common step of a loop.
    I n = x->n;
    switch (t) {
      case -T_INT: kI(x)[n] = Ik(y); break;
      case -T_FLOAT: kF(x)[n] = Fk(y); break;
      case -T_CHAR:
        kC(x)[n] = Ck(y);
        kC(x)[n + 1] = 0;
        break;
      default: kS(x)[n] = Sk(y); break;
    }
    x->n = n + 1;
    return 1;
  }
  if (t < 0) {
    // x,y keeps x's type when y is of the same kind, or is empty.
    if (y->t == t) return !y->n || kapn(p, kV(y), y->n) ? 1 : -1;
    if (y->t == -t) return kapn(p, kV(y), 1) ? 1 : -1;
    if (x->n && y->t <= 0 && !y->n) return 1;
    return 0;
  }
  if (y->t == T_LIST) return !y->n || kapn(p, kK(y), y->n) ? 1 : -1;
  // An empty general list takes on the type of an atom or vector joined to it.
  if (!x->n) return 0;
  if (y->t >= T_INT && y->t <= T_SYM) return kapn(p, &y, 1) ? 1 : -1;
  if (y->t >= -T_SYM && y->t < 0) {
    I m = x->n, n = y->n;
    if (!kexpander(p, m + n)) return -1;
    x = *p;
    for (I i = 0; i < n; i++) {
      if ((kK(x)[m + i] = itemAtIndex(y, i))) continue;
      while (i-- > 0) {
        cd(kK(x)[m + i]);
        kK(x)[m + i] = nullptr;
      }
      return -1;
    }
    x->n = m + n;
    return 1;
  }
  return 0;
}

}  // namespace w
