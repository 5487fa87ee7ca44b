// The executor: statements of a unit left to right, each statement right to left; the modes
// for lists, bracket arguments and control forms; assignment; derived-verb formation.
#include "eval/execute.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/clone.h"
#include "core/interrupt.h"
#include "core/outofmemory.h"
#include "core/stack.h"
#include "core/state.h"
#include "core/tree.h"
#include "eval/apply.h"
#include "eval/calls.h"
#include "eval/index.h"
#include "eval/intcode.h"
#include "eval/plan.h"
#include "eval/signal.h"
#include "parse/compile.h"
#include "parse/primitives.h"
#include "parse/recur.h"
#include "verbs/arith.h"
#include "verbs/compare.h"
#include "verbs/shape.h"
#include "verbs/verbs.h"

namespace w {

static __thread I exDepth = 0;  // nesting of ex: the state resets when the outermost ends
__thread K atomCache[ATOM_CACHE];
__thread int atomCached = 0;


// A value that is a table row travels as its index; only real objects are counted.
static inline bool isObject(K x) { return x && !isRow(x); }
static inline void release(K x) { if (isObject(x)) cd(x); }
static inline K separatorValue() { return reinterpret_cast<K>(item(DT_END_OFFSET)); }
static inline bool isSeparatorValue(K x) { return reinterpret_cast<V>(x) == item(DT_END_OFFSET); }
// A return or an error ends the statements running, except while an error suspension is open.
static inline bool stopsStatements() { return unwinding() && !state.display.fCheck; }
static inline bool isSlot(V p) { return p && !isRow(p); }
static inline K slotValue(V p) { return *static_cast<K*>(p); }

static K ex0(V* v, Mode r, K k);

uint64_t generalRuns = 0;

// The outermost evaluation on this thread has ended with z: its state is reset, and the atoms
// kept for reuse go back, so that an evaluation leaves the memory in use as it found it.
static K endOutermost(K z) {
  releaseDeferred();
  state.unwind.returnedAtTop = state.unwind.fer == Unwind::Return;
  if (state.unwind.fer == Unwind::Return) { state.unwind.fer1 = 0; state.unwind.fer = Unwind::None; }
  state.calls.prj2 = state.calls.prj = state.calls.stk1 = state.calls.stk = 0;
  while (atomCached) cd(atomCache[--atomCached]);
  releaseRetiredBodies();
  // A loaded value's file was cut short under it: its lost pages read as zeros, so the
  // result cannot be trusted.
  if (takeFileFault()) {
    release(z);
    z = kerr("file");
  }
  return z;
}
static K ex1(V* w, K k, I* i, I n, I f);

K ex(K a) {
  if (!a) return nullptr;
  if (a->t != T_FUNC) state.display.fam = 1;
  bool decides = state.display.fLine;
  state.display.fLine = 0;
  if (decides && a->t == T_FUNC && a->n == KIND_UNIT) {
    V* items = codeItems(kVK(a, CODE));
    I count = 0;
    while (items[count]) count++;
    state.display.fam = !(count > 1 && items[1] == offsetColon && (count < 3 || items[2] != offset3m));
    for (I i = 3; i < count; i++)
      if (bk(items[i])) state.display.fam = 1;
  }
  K z;
  {
    // The depth comes back on every exit, a throw included; the outermost ex is the boundary
    // where running out of memory in a standard container becomes "wsfull".
    struct Depth {
      I outer = exDepth++;
      ~Depth() { exDepth = outer; }
    } depth;
    z = depth.outer == 0 ? guardMemory([&] { return ex_(&a, Mode::Sequence); }) : ex_(&a, Mode::Sequence);
  }
  cd(a);
  if (exDepth == 0) z = endOutermost(z);
  if (isSeparatorValue(z)) z = _n();
  return z;
}

K X(cS s) {
  clearError();
  state.where.fnci = 0;
  S rewritten = nullptr;
  K unit = guardMemory([&] {
    rewritten = recur(s);
    cS text = rewritten ? rewritten : s;
    return wd(text, static_cast<int>(std::strlen(text)));
  });
  std::free(rewritten);
  return ex(unit);
}

K KX(K x) {
  if (!x || x->t != -T_CHAR) return X(x && x->t == T_CHAR ? kC(x) : "");
  std::string text(kC(x), static_cast<size_t>(x->n));
  return X(text.c_str());
}

// Whether x occurs inside y, searched by identity through nested lists and dictionaries.
I cirRef(K x, K y) {
  if (!isObject(x) || !isObject(y)) return 0;
  std::vector<K> pending{y};
  while (!pending.empty()) {
    K z = pending.back();
    pending.pop_back();
    if (z == x) return 1;
    if ((z->t == T_LIST || z->t == T_DICT))
      for (I i = 0; i < z->n; i++)
        if (kK(z)[i]) pending.push_back(kK(z)[i]);
  }
  return 0;
}

static K runUnit(K x, Mode mode);

// The bracket arguments y are evaluated: the unit x gives the value to apply them to.
static K applyBracket(K z, K y) {
  if (!z) { cd(y); return nullptr; }
  K f = z;
  if (valence(&f) == 0 && y->t == T_LIST)
    for (I i = 0; i < y->n; i++)
      if (!kK(y)[i]) kK(y)[i] = _n();
  K result;
  if (isObject(f) && f->t == T_FUNC && f->n == KIND_DERIVED) {
    V* fi = codeItems(kVK(f, CODE));
    I count = 0;
    while (fi[count]) count++;
    bool adverbLast = count > 0 && adverbClass(fi[count - 1]);
    I args = y->t == T_LIST ? y->n : 1;
    if (adverbLast && (valence(&f) >= args || (args == 1 && y->t > 0))) {
      if (y->t == T_LIST && y->n == 1 && !state.calls.prj2) {
        K widened = newK(0, 2);
        if (!widened) { release(f); cd(y); return nullptr; }
        kK(widened)[0] = ci(kK(y)[0]);
        cd(y);
        y = widened;
      }
      state.calls.prj2 = 1;
      if (y->t == T_LIST)
        for (I i = 0; i < y->n; i++)
          if (!kK(y)[i]) state.calls.prj = 1;
      result = state.calls.prj ? vf_ex(&f, y) : bv_ex(&fi[count - 1], y);
      release(f);
      cd(y);
      return result;
    }
  }
  result = vf_ex(&f, y);
  release(f);
  cd(y);
  return result;
}

// A statement's value as an object: an empty statement is nil, and a bare primitive becomes a
// derived verb holding it. Consumes y.
static K asObject(K y) {
  if (isObject(y)) return y;
  K d = isSeparatorValue(y) ? _n() : Kv();
  if (d && d->t == T_FUNC) {
    K code = newK(-T_SYM, 2);
    if (!OOM_CD(0, d, code, KEND)) return nullptr;
    codeItems(code)[0] = reinterpret_cast<V>(y);
    kVK(d, CODE) = code;
  }
  return d;
}

// The rest of a bracket application once its argument list y is made (y consumed). known,
// when given, is the slot of the variable the brackets apply: a value there (a noun or a
// function, never code) is what the unit x would give.
static K finishBracket(K x, K y, Mode mode, K* known = nullptr) {
  // The brackets held a bare primitive (f[:]): it is passed as a derived verb holding it.
  y = asObject(y);
  if (!y) return nullptr;
  if (y->t == T_LIST && y->n == 0) { cd(y); y = _n(); }
  if (stopsStatements()) {
    // A return left the brackets: the argument list is handed on as a value, where a missing
    // argument is nil, since every item of a value is an object.
    if (y->t == T_LIST)
      for (I i = 0; i < y->n; i++)
        if (!kK(y)[i]) kK(y)[i] = _n();
    return y;
  }
  K v = known ? *known : nullptr;
  K f = v && (v->t != T_FUNC || (v->n >= KIND_DERIVED && v->n <= KIND_LAMBDA)) ? ci(v) : runUnit(x, mode);
  return applyBracket(f, y);
}

K ex_(V a, Mode r) {
  K x = slotValue(a);
  if (!x || x->t != T_FUNC || (x->n >= KIND_DERIVED && x->n <= KIND_LAMBDA)) return x ? ci(x) : nullptr;
  Mode mode = x->n > KIND_LAMBDA ? static_cast<Mode>(x->n) : r;
  K conj = kVK(x, CONJ);
  if (!conj) return runUnit(x, mode);
  V* bracket = codeItems(kVK(conj, CODE));
  if (bracket[0] == offsetColon && isSlot(bracket[1])) state.unwind.fer = Unwind::Return;
  K y = ex_(&kVK(x, CONJ), Mode::Arguments);
  if (!y) return nullptr;
  return finishBracket(x, y, mode);
}

// The start index of every statement of an item vector; most units have few statements, so
// they are kept without a heap allocation.
class Starts {
 public:
  // One pass over the items up to the null terminator; items() is their number.
  explicit Starts(V* v) {
    push(0);
    I i = 0;
    for (; v[i]; i++)
      if (bk(v[i])) push(i + 1);
    n = i;
  }
  size_t size() const { return count; }
  I items() const { return n; }
  I operator[](size_t i) const { return i < LOCAL ? local[i] : more[i - LOCAL]; }

 private:
  static constexpr size_t LOCAL = 16;
  void push(I start) {
    if (count < LOCAL) local[count] = start;
    else more.push_back(start);
    count++;
  }
  I local[LOCAL];
  size_t count = 0;
  I n = 0;
  std::vector<I> more;
};

static bool isIntegerCondition(K x) { return x && (x->t == T_INT || (x->t == -T_INT && x->n == 1)); }

// A condition or count: delisted, it must be an integer atom or a one-element integer vector.
static bool conditionValue(K c, I* value) {
  c = delist(c);
  if (!isIntegerCondition(c)) { release(c); kerr("type"); return false; }
  *value = *kI(c);
  cd(c);
  return true;
}

static K runSequence(V* v, I n, const Starts& starts, size_t from, K k) {
  K z = _n();
  for (size_t s = from; s < starts.size(); s++) {
    release(z);
    I position = 0;
    z = ex1(v + starts[s], k, &position, n - starts[s], 1);
    if (!z) return nullptr;
    if (isSeparatorValue(z)) z = _n();
    if (stopsStatements()) return z;
  }
  return z;
}

static K ex0(V* v, Mode r, K k) {
  Starts starts(v);
  I n = starts.items();
  switch (r) {
    case Mode::Sequence: return runSequence(v, n, starts, 0, k);
    case Mode::Condition: {
      for (size_t s = 0; s < starts.size(); s += 2) {
        I position = 0;
        K c = ex1(v + starts[s], k, &position, n - starts[s], 1);
        if (!c) return nullptr;
        if (isSeparatorValue(c)) c = _n();
        if (stopsStatements()) return c;
        if (s + 1 >= starts.size()) return c;
        I truth = 0;
        if (!conditionValue(c, &truth)) return nullptr;
        if (truth) {
          K t = ex1(v + starts[s + 1], k, &position, n - starts[s + 1], 1);
          if (isSeparatorValue(t)) t = _n();
          return t;
        }
      }
      return _n();
    }
    case Mode::If: case Mode::While: case Mode::Do: {
      // if, while and do: the first statement is the condition or count, the rest the body.
      bool hasBody = starts.size() > 1;
      for (;;) {
        if (takeInterrupt()) return kerr("break");
        I position = 0, count = 0;
        K c = ex1(v, k, &position, n, 1);
        if (!c) return nullptr;
        if (isSeparatorValue(c)) c = _n();
        if (stopsStatements()) return c;
        if (!conditionValue(c, &count)) return nullptr;
        I runs = r == Mode::Do ? count : count ? 1 : 0;
        for (I j = 0; hasBody && j < runs; j++) {
          if (takeInterrupt()) return kerr("break");
          K body = runSequence(v, n, starts, 1, k);
          if (!body || stopsStatements()) return body;
          release(body);
        }
        if (r != Mode::While || !count) return _n();
      }
    }
    default: {
      if (n == 0) return newK(0, 0);
      I count = static_cast<I>(starts.size());
      K list = newK(0, count);
      if (!list) return nullptr;
      for (I s = count - 1; s >= 0; s--) {
        V* w = v + starts[static_cast<size_t>(s)];
        if (w[0] == offsetColon && isSlot(w[1])) state.unwind.fer = Unwind::Return;
        I position = 0;
        K z = ex1(w, k, &position, n - starts[static_cast<size_t>(s)], 1);
        // A list left early by a return hands on the value of the statement it stopped at, as
        // an object: that statement may be empty or a bare primitive.
        if (state.unwind.fer1) { cd(list); state.unwind.fer1 = 1; return z ? asObject(z) : nullptr; }
        if (!z) { cd(list); return nullptr; }
        if (stopsStatements() && (v[0] == offsetColon || (n > 2 && bk(v[2])))) {
          cd(list);
          state.unwind.fer1 = 1;
          return asObject(z);
        }
        // A bare primitive as a list item becomes a derived verb holding it.
        if (isSeparatorValue(z)) z = r == Mode::Arguments ? nullptr : _n();
        else if (!(z = asObject(z))) { cd(list); return nullptr; }
        kK(list)[s] = z;
      }
      if (r == Mode::List) return collapse(list);
      return list;
    }
  }
}

// A derived verb over the statement's items; nouns are evaluated now, right to left, and kept
// as anonymous entries of the verb's own LOCALS.
static K formDerived(V* w, I count) {
  K d = Kv();
  if (!d) return nullptr;
  K code = newK(-T_SYM, count + 1);
  if (!code) { cd(d); return nullptr; }
  kVK(d, CODE) = code;
  V* items = codeItems(code);
  for (I j = count - 1; j >= 0; j--) {
    if (isRow(w[j])) { items[j] = w[j]; continue; }
    K value = ex_(w[j], Mode::List);
    if (!value) { cd(d); return nullptr; }
    if (!isRow(value) && value->t == T_DICT && (value->_c & NAMED_DICTIONARY)) {
      // A directory is captured as a copy: the verb may be stored inside that very directory.
      K copy = kclone(value);
      cd(value);
      if (!copy) { cd(d); return nullptr; }
      value = copy;
    }
    K e = newE(LS, value);
    if (!e || !kap(&kVK(d, LOCALS), &e)) { cd(e); cd(d); return nullptr; }
    cd(e);
    K locals = kVK(d, LOCALS);
    items[j] = EVP(DI(locals, locals->n - 1));
  }
  items[count] = nullptr;
  return d;
}

static K ex1(V* w, K k, I* i, I n, I f) {
  // A leading adverb: the trace form, or a quoted text.
  if (isRow(w[0]) && row(w[0]) >= DT_ADVERB_OFFSET && row(w[0]) < DT_VERB_OFFSET && w[1] && w[1] != item(offsetScan)) {
    if (row(w[0]) == offsetScan) {
      if (fBreak[0] == 'n' || fBreak[0] == 't') return ex1(w + 1, k, i, n - 1, f);
      if (fBreak[0] == 's') { state.unwind.fer = Unwind::Return; return ex1(w + 1, k, i, n - 1, f); }
    } else if (row(w[0]) == offsetEach && isSlot(w[1])) {
      K x = slotValue(w[1]);
      return x && (x->t == T_CHAR || x->t == -T_CHAR) ? ci(x) : _n();
    } else {
      return kerr("nyi");
    }
  }
  I count = 0;
  while (w[count] && !bk(w[count])) {
    count++;
    if (w[count - 1] == offsetColon) break;
  }
  I end = count;
  while (w[end] && !bk(w[end])) end++;
  *i = end;
  if (count == 0) return separatorValue();
  V last = w[count - 1];
  if (!VA(last) || (count > 1 && last == offsetColon)) return ex2(w, k);
  if (w[0] == offsetColon && isSlot(w[1])) {
    // A return: the rest of the statement runs as a unit of its own.
    I rest = end - 1;
    K unit = Kv();
    K code = newK(-T_SYM, rest + 1);
    if (!OOM_CD(0, unit, code, KEND)) return nullptr;
    unit->n = 0;
    kVK(unit, CODE) = code;
    std::memcpy(codeItems(code), w + 1, static_cast<size_t>(rest) * sizeof(V));
    codeItems(code)[rest] = nullptr;
    K z = ex_(&unit, Mode::Sequence);
    cd(unit);
    if (z) state.unwind.fer = Unwind::Return;
    return z;
  }
  // A lone text-defined reserved verb on a top-level line shows as its definition.
  if (state.compile.fll > 0 && end == 1 && isRow(w[0]) && kdefClass(row(w[0])) && reservedDefinition)
    return reservedDefinition(row(w[0]));
  return formDerived(w, end);
}

// The value of a slot item, evaluated in list mode. A function literal met while another
// function runs is made to see that function's variables.
static K literalValue(V e, K x);
static K itemValue(V e) { return literalValue(e, ex_(e, Mode::List)); }

// x, the value of the slot item e: a function literal becomes a closure when a function runs.
static K literalValue(V e, K x) {
  if (!x || isRow(x) || x->t != T_FUNC || x->n != KIND_LAMBDA || kVK(x, LOCALS)->n) return x;
  K* slot = static_cast<K*>(e);
  // Only literals: a constant holding the function itself, not a parenthesis or a dotted name
  // whose value is a function named elsewhere.
  if (slot == &KTREE || slot == &NIL || Sk(slot[-1]) != LS || *slot != x) return x;
  K outer = runningFunction();
  if (!outer) return x;
  K closure = closureOf(x, outer);
  cd(x);
  return closure;
}

// An item as an operand value: a verb or adverb standing alone becomes a derived verb holding
// it, so that only the separator ever travels as a bare row.
static K evaluateItem(V e) {
  if (!isRow(e)) return itemValue(e);
  if (!VA(e)) return reinterpret_cast<K>(e);
  V one[2] = {e, nullptr};
  return formDerived(one, 1);
}

// An operand and its adverbs as dv_ex reads them, ending at the last adverb. Without a value
// to stand in the operand's place the compiled items themselves are used.
class OperandCopy {
 public:
  OperandCopy(V* items, I count, K* value) : items(items), count(count) {
    if (!value) return;
    copy = count <= LOCAL ? local : (more.assign(items, items + count), more.data());
    if (count <= LOCAL) std::memcpy(local, items, static_cast<size_t>(count) * sizeof(V));
    copy[0] = value;
  }
  V* last() { return (copy ? copy : items) + count - 1; }

 private:
  static constexpr I LOCAL = 8;
  V* items;
  I count;
  V* copy = nullptr;
  V local[LOCAL];
  std::vector<V> more;
};

static I adverbRun(V* v, I from) {
  I j = from;
  while (v[j] && !bk(v[j]) && adverbClass(v[j])) j++;
  return j - from;
}

// The part of a statement from v ends in a verb and nothing is pending to apply it to (the
// statement was split at a colon that assigns nothing): like a whole statement ending so, it
// forms a derived verb.
static K endsInVerb(V* v) {
  I n = 0;
  while (v[n] && !bk(v[n])) n++;
  return formDerived(v, n);
}

static K pendingArgument(K k) {
  if (!k) return separatorValue();
  if (k->t == T_LIST && k->n == 1) return ci(kK(k)[0]);
  return ci(k);
}

// x,y for a statement x:x,y whose target is the slot x: when only the slot holds x it grows
// where it stands, and the result is the slot's value again.
static bool joinsOntoItself(V* w, V target) {
  if (w[0] != target || w[1] != offsetJoin || !w[2] || bk(w[2]) || adverbClass(w[2])) return false;
  // As ex1 reads the statement: one that ends in a verb forms a derived verb instead.
  I count = 0;
  while (w[count] && !bk(w[count])) {
    count++;
    if (w[count - 1] == offsetColon) break;
  }
  V last = w[count - 1];
  return !VA(last) || last == offsetColon;
}

static K joinOnto(V* w, K k, K* target) {
  K right = ex2(w + 2, k);
  if (!right) return nullptr;
  if (stopsStatements() && !errorClear()) return right;
  K left = itemValue(w[0]);
  if (!left || (stopsStatements() && !errorClear())) { release(right); return left; }
  if (left == *target && rc(left) == 2) {
    cd(left);
    I done = appendInPlace(target, right);
    if (done) {
      release(right);
      return done > 0 ? ci(*target) : nullptr;
    }
    ci(left);
  }
  K z = dv_ex(left, &w[1], right);
  release(left);
  release(right);
  return z;
}

// The path of a whole assignment, for the amend: it is never changed, so one shared object
// serves every one.
static K emptyPath() {
  static K path = nullptr;
  if (!path && !(path = newK(0, 0))) return nullptr;
  return ci(path);
}

// Whether slot holds a parameter or local of the innermost running lambda. Compiled names never
// resolve through such a value (a dotted name in a body is a name of the tree), so a dictionary
// put there or taken from there leaves compiled bodies current, unless names were resolved
// through the old one some other way (it is marked named).
static bool isFrameSlot(K* slot) {
  K f = runningFunction();
  K frame = f ? kVK(f, CACHE_TREE) : nullptr;
  if (!frame || frame->t != T_DICT) return false;
  for (I i = 0; i < frame->n; i++)
    if (EVP(DI(frame, i)) == slot) return true;
  return false;
}

namespace {
FastOp fastOp(V verb);
}

// Stores y (consumed, null for none) into the slot target, whole when index is null, else at
// index (consumed); modifier is the colon or the verb of a modified assignment. The result is
// the assigned part of the new value.
static K assignValue(K* target, bool modified, V modifier, K index, K y) {
  K t = *target;
  bool whole = !index || (index->t == T_LIST && index->n == 0);
  if (modified && whole && t && t->t != T_DICT) {
    // The whole value changed by a verb (s+:1): the verb makes a new value from the old one,
    // except that x,:y grows x where it stands when nothing else holds it.
    if (modifier == offsetJoin && y) {
      I done = appendInPlace(target, y);
      if (done) {
        release(y);
        release(index);
        return done > 0 ? ci(*target) : nullptr;
      }
    }
    K value;
    if (isRow(modifier) && y && sva(modifier) == 2) {
      value = callDyadic(modifier, t, y);
      release(y);
    } else {
      K args = newK(0, y ? 2 : 1);
      if (!args) { release(y); release(index); return nullptr; }
      kK(args)[0] = ci(t);
      if (y) kK(args)[1] = y;
      value = vf_ex(modifier, args);
      cd(args);
    }
    release(index);
    if (!value) return nullptr;
    if (value->t == T_DICT) treeChanged();
    cd(t);
    *target = value;
    return ci(value);
  }
  if (!modified && whole) {
    // The whole value is replaced: nothing is changed in place, so neither the old value
    // nor the new one needs a private copy, unless the new one is a directory of names,
    // which could then come to hold itself.
    if (y && y->t == T_DICT && (y->_c & NAMED_DICTIONARY)) {
      K copy = kclone(y);
      cd(y);
      if (!copy) { release(index); return nullptr; }
      y = copy;
    }
    release(index);
    if (((t && t->t == T_DICT) || (y && y->t == T_DICT)) &&
        (!isFrameSlot(target) || (t && t->t == T_DICT && (t->_c & NAMED_DICTIONARY))))
      treeChanged();
    if (t) cd(t);
    *target = y ? y : _n();
    return ci(*target);
  }
  if (!modified && t && t->t < 0 && t->t >= -T_SYM && rc(t) <= 1 && y && y->t == -t->t && index && index->t == T_LIST &&
      index->n == 1) {
    // a[i]:y with i one position of a vector that only this slot holds and y an atom of its
    // type: the amend would write the item where it is, and so does this, without the amend.
    K i = kK(index)[0];
    if (i && i->t == T_INT && Ik(i) >= 0 && Ik(i) < t->n) {
      writeAtom(t, Ik(i), y);
      cd(index);
      return y;
    }
  }
  if (!modified && t && t->t == T_DICT && rc(t) <= 1 && y && y->t != T_DICT && index && index->t == T_LIST &&
      index->n == 1 && kK(index)[0] && kK(index)[0]->t == T_SYM) {
    // d[s]:y with s one key of a dictionary that only this slot holds, its entry not shared and
    // neither value a dictionary: the value replaced, or a new entry made, as the amend does.
    S key = Sk(kK(index)[0]);
    K e = DE(t, key);
    if (!e || (rc(e) == 1 && !(EV(e) && EV(e)->t == T_DICT))) {
      if (!e && !(e = newEntryIn(target, key))) { release(y); cd(index); return nullptr; }
      K old = EV(e);
      *EVP(e) = y;
      if (old) cd(old);
      cd(index);
      return ci(y);
    }
  }
  if (modified && t && t->t == T_DICT && rc(t) <= 1 && isRow(modifier) && y && y->t != T_DICT &&
      sva(modifier) == 2 && writesOverSpare(fn2(DT[row(modifier)])) && index && index->t == T_LIST &&
      index->n == 1 && kK(index)[0] && kK(index)[0]->t == T_SYM) {
    // d[s]+:y (and d.s+:y) with s one key of a dictionary that only this slot holds, its entry
    // not shared, and an arithmetic verb, which runs no code of the user's: the verb's value
    // replaces the old one, as the amend does.
    K e = DE(t, Sk(kK(index)[0]));
    K old = e ? EV(e) : nullptr;
    if (e && rc(e) == 1 && old && old->t != T_DICT && old->t != T_NIL && old->t != T_FUNC) {
      if (FastOp op = fastOp(modifier); op && old->t == T_INT && y->t == T_INT && rc(old) == 1) {
        // Two integers: the verb's value is written into the atom that only the entry holds.
        state.where.fnc = DT[row(modifier)].text;
        if (state.where.fnci < 127) state.where.fncp[state.where.fnci++] = modifier;
        Ik(old) = compute(op, Ik(old), Ik(y));
        release(y);
        cd(index);
        return ci(old);
      }
      K value = callDyadic(modifier, old, y);
      release(y);
      cd(index);
      if (!value) return nullptr;
      if (value->t == T_DICT) { cd(value); return kerr("type"); }
      *EVP(e) = value;
      cd(old);
      return ci(value);
    }
  }
  if (!index && !(index = emptyPath())) { release(y); return nullptr; }
  // A shared target needs no copy here: the amend copies, level by level, just the path it
  // changes.
  if (cirRef(t, y)) {
    K copy = kclone(y);
    release(y);
    if (!copy) { cd(index); return nullptr; }
    y = copy;
  }
  K verb = Kv();
  K code = newK(-T_SYM, 2);
  if (!OOM_CD(0, verb, code, KEND)) { release(y); cd(index); return nullptr; }
  kVK(verb, CODE) = code;
  codeItems(code)[0] = modifier;
  K result = dot_tetradic_2(target, index, verb, y);
  cd(verb);
  release(y);
  if (!result) { cd(index); return nullptr; }
  K part = of(result, index);
  cd(result);
  cd(index);
  return part;
}

// Whether the value in an assignment's target slot is an indexed target a[i].
static bool indexedTarget(K holder) {
  return holder && holder->t == T_FUNC && holder->n == KIND_UNIT && kVK(holder, CONJ);
}

// The slot of the indexed target a[i] that holder holds, with its index evaluated into *index
// (an empty one of a dictionary is all its keys); null on failure, the index released.
static K* indexedSlot(K holder, K* index) {
  *index = ex_(&kVK(holder, CONJ), Mode::Arguments);
  if (!*index) return nullptr;
  V item = codeItems(kVK(holder, CODE))[0];
  K* target = static_cast<K*>(item);
  if ((*index)->t == T_LIST && (*index)->n == 0 && *target && (*target)->t == T_DICT) {
    cd(*index);
    K keys = enumerate(*target);
    *index = keys ? enlist(keys) : nullptr;
    release(keys);
    if (!*index) return nullptr;
  }
  if (!isSlot(item) || item == static_cast<V>(&NIL)) {
    release(*index);
    *index = nullptr;
    kerr("value");
    return nullptr;
  }
  return target;
}

static K assign(V* v, K k) {
  bool modified = v[1] != offsetColon;
  V modifier = modified ? v[1] : offsetColon;
  if (adverbClass(modifier)) return kerr("syntax");
  V targetItem = v[0];
  K index = nullptr;
  K holder = slotValue(targetItem);
  if (indexedTarget(holder)) {
    K* slot = indexedSlot(holder, &index);
    if (!slot) return nullptr;
    targetItem = slot;
  }
  if (!isSlot(targetItem) || targetItem == static_cast<V>(&NIL)) { release(index); return kerr("value"); }
  K* target = static_cast<K*>(targetItem);
  I colonAt = modified ? 2 : 1;
  K y = nullptr;
  if (!(modified && sva(modifier) == 1)) {
    I position = 0;
    bool whole = !index || (index->t == T_LIST && !index->n);
    y = !modified && whole && joinsOntoItself(v + colonAt + 1, targetItem) ? joinOnto(v + colonAt + 1, k, target)
                                                                         : ex1(v + colonAt + 1, k, &position, 0, 0);
    if (isSeparatorValue(y)) y = nullptr;
    if (unwinding()) { release(y); release(index); return state.unwind.fer == Unwind::Error && !y ? nullptr : _n(); }
  }
  return assignValue(target, modified, modifier, index, y);
}

// An intermediate vector that only the running code holds can take the result of arithmetic
// on it rather than a fresh block; the float one where the result may be float.
static inline bool heldAlone(K x) { return isObject(x) && x->t < 0 && rc(x) == 1; }
static inline void offerSpare(V verb, K left, K right) {
  bool l = heldAlone(left), r = heldAlone(right);
  if (!(l || r) || !isRow(verb) || DT[row(verb)].arity != 2 || !writesOverSpare(fn2(DT[row(verb)]))) return;
  spareOperand = r && (!l || right->t <= left->t) ? right : left;
}

K ex2(V* v, K k) {
  if (stackLow()) return kerr("stack");
  V e0 = v[0];
  bool one = !v[1] || bk(v[1]);
  if (one) {
    if (k && isRow(e0) && sva(e0)) return vf_ex(e0, k);
    if (k && !isRow(e0)) {
      K right = ci(k);
      K z = dv_ex(nullptr, &v[0], right);
      cd(right);
      return z;
    }
    K z = evaluateItem(e0);
    if (!v[1]) return z;
    if (state.unwind.fer == Unwind::Error && !state.display.fCheck) { release(z); return nullptr; }
    return z;
  }
  if (!isRow(e0) && (v[1] == offsetColon || (isRow(v[1]) && v[2] == offsetColon))) return assign(v, k);
  if (isRow(e0) && VA(e0)) {
    I adverbs = adverbRun(v, 1);
    V* rest = v + 1 + adverbs;
    if (!k && (!*rest || bk(*rest))) return endsInVerb(v);
    K right = (!*rest || bk(*rest)) ? pendingArgument(k) : ex2(rest, k);
    if (!right) return nullptr;
    if (stopsStatements() && !errorClear()) { release(right); return nullptr; }
    // A reversed intermediate result that nothing else holds is reversed where it is.
    static const V reverseItem = item(DT_OFFSET(reverse));
    if (!adverbs && e0 == reverseItem && isObject(right) && rc(right) == 1 && right->t <= 0 &&
        right->t >= -T_SYM)
      return reverseInPlace(right);
    K z = dv_ex(nullptr, &v[adverbs], right);
    release(right);
    return z;
  }
  V e1 = v[1];
  if (adverbClass(e1)) {
    // A noun or function value followed by adverbs, used monadically: f/ x, ","/ x.
    I run = adverbRun(v, 1);
    V* rest = v + 1 + run;
    if (!k && (!*rest || bk(*rest))) return endsInVerb(v);
    K right = (!*rest || bk(*rest)) ? pendingArgument(k) : ex2(rest, k);
    if (!right) return nullptr;
    if (stopsStatements() && !errorClear()) return right;
    K operand = itemValue(e0);
    if (!operand) { release(right); return nullptr; }
    OperandCopy verb(v, 1 + run, &operand);
    K z = dv_ex(nullptr, verb.last(), right);
    release(operand);
    release(right);
    return z;
  }
  I adverbs = adverbRun(v, 2);
  bool dyadicVerb = isRow(e1) && sva(e1) == 2 && !adverbClass(e1);
  if (dyadicVerb || adverbs > 0) {
    V* rest = v + 2 + adverbs;
    bool pending = !*rest || bk(*rest);
    if (pending && !k) return endsInVerb(v);
    K right = pending ? pendingArgument(k) : ex2(rest, k);
    if (!right) return nullptr;
    if (stopsStatements() && !errorClear()) return right;
    // A verb that is a slot is evaluated first; the verb and its adverbs are then copied so
    // that the value can stand in the verb's place.
    K operand = nullptr;
    if (!isRow(e1)) {
      operand = itemValue(e1);
      if (!operand) { release(right); return nullptr; }
    }
    OperandCopy verb(v + 1, 1 + adverbs, operand ? &operand : nullptr);
    K left = itemValue(e0);
    if (!left || (stopsStatements() && !errorClear())) { release(operand); release(right); return left; }
    K z;
    V* p = verb.last();
    if (*p == offsetDot && isObject(left) && left->t == T_FUNC && left->n == KIND_DERIVED &&
        codeItems(kVK(left, CODE))[0] && codeItems(kVK(left, CODE))[1] == item(offsetEach)) {
      z = bv_ex(p, right);
    } else {
      if (!operand && !adverbs) offerSpare(*p, left, pending ? nullptr : right);
      z = dv_ex(left, p, right);
      spareOperand = nullptr;
    }
    release(operand);
    release(left);
    release(right);
    return z;
  }
  K right = ex2(v + 1, k);
  if (!right) return nullptr;
  if (stopsStatements() && !errorClear()) return right;
  K operand = itemValue(e0);
  if (!operand) { release(right); return nullptr; }
  V slot = &operand;
  K z = dv_ex(nullptr, reinterpret_cast<V*>(&slot), right);
  release(operand);
  release(right);
  return z;
}

// ---------------------------------------------------------------------------------------------
// The compiled form of a unit, made on its first run and kept in the unit's CACHE_TREE slot (a
// unit has no frame of its own): every statement's shape decided once, as a tree of nodes over
// the unit's items. Integer atoms travel unboxed between the nodes, a whole-value assignment of
// an integer to a variable that nothing else holds changes the atom where it is, and a call of a
// plain lambda passes its arguments without a list. Any shape not listed here runs through the
// general statement machinery above, so the two always agree.

namespace {

struct Builder {
  std::vector<Stmt> statements, arguments;
  std::vector<PlanNode> nodes;
  std::vector<K> inlined;  // control forms compiled into this plan

  int32_t add(const PlanNode& n) {
    nodes.push_back(n);
    return static_cast<int32_t>(nodes.size() - 1);
  }
  int32_t general(int32_t kind, V* at) {
    PlanNode n{};
    n.kind = kind;
    n.at = at;
    return add(n);
  }
};

I itemsOfStatement(V* v) {
  I n = 0;
  while (v[n] && !bk(v[n])) n++;
  return n;
}

FastOp fastOp(V verb) {
  if (!isRow(verb) || sva(verb) != 2) return OP_NONE;
  Fn2 f = fn2(DT[row(verb)]);
  if (f == plus) return OP_PLUS;
  if (f == minus) return OP_MINUS;
  if (f == times) return OP_TIMES;
  if (f == less) return OP_LESS;
  if (f == more) return OP_MORE;
  if (f == equals) return OP_EQUAL;
  if (f == rotate_mod) return OP_MOD;
  if (f == divide) return OP_DIVIDE;
  return OP_NONE;
}

// n is the number of items from there to the end of the statement, counted once by the caller:
// counting again at every level made long statements quadratic to compile.
int32_t compileStatement(Builder& b, V* w, I n);
int32_t compileRest(Builder& b, V* v, I n);

// The argument statements of u, a bracket application f[…] of a single slot, when every one is
// a plain value (none empty, none a return) and they are few enough to pass in place.
bool plainArguments(K u, std::vector<V*>* starts) {
  if (!u || u->t != T_FUNC || u->n != KIND_UNIT || !kVK(u, CONJ) || !kVK(u, CODE)) return false;
  V* fi = codeItems(kVK(u, CODE));
  K conj = kVK(u, CONJ);
  V* ai = kVK(conj, CODE) ? codeItems(kVK(conj, CODE)) : nullptr;
  if (!isSlot(fi[0]) || fi[1] || !ai || !ai[0] || (ai[0] == offsetColon && isSlot(ai[1]))) return false;
  starts->assign(1, ai);
  for (I n = 0; ai[n]; n++)
    if (bk(ai[n])) starts->push_back(ai + n + 1);
  if (starts->size() > static_cast<size_t>(MAX_BRACKET_ARGS)) return false;
  for (V* w : *starts)
    if (!*w || bk(*w) || (w[0] == offsetColon && isSlot(w[1]))) return false;
  return true;
}

// The statements at starts become argument statements of node, compiled into the plan.
void compileArguments(Builder& b, PlanNode& node, const std::vector<V*>& starts) {
  V* first = starts[0];
  node.args = static_cast<int32_t>(b.arguments.size());
  node.nargs = static_cast<int32_t>(starts.size());
  for (V* w : starts) b.arguments.push_back(Stmt{static_cast<int32_t>(w - first), -1, w});
  for (int32_t j = 0; j < node.nargs; j++) {
    V* w = starts[static_cast<size_t>(j)];
    b.arguments[static_cast<size_t>(node.args + j)].root = compileStatement(b, w, itemsOfStatement(w));
  }
}

// u is f[] with f a single slot.
bool emptyBracket(K u) {
  if (!u || u->t != T_FUNC || u->n != KIND_UNIT || !kVK(u, CONJ) || !kVK(u, CODE)) return false;
  V* fi = codeItems(kVK(u, CODE));
  K conj = kVK(u, CONJ);
  return isSlot(fi[0]) && !fi[1] && kVK(conj, CODE) && !codeItems(kVK(conj, CODE))[0];
}

// A slot as an operand: a bracket application of a value to plain arguments, or its value.
int32_t compileOperand(Builder& b, V* at) {
  K u = slotValue(*at);
  if (emptyBracket(u)) {
    PlanNode node{};
    node.kind = N_BRACKET;
    node.at = at;
    node.unit = u;
    node.sepAfter = at[1] != nullptr;
    node.args = static_cast<int32_t>(b.arguments.size());
    node.left = -1;  // no arguments
    return b.add(node);
  }
  if (std::vector<V*> starts; plainArguments(u, &starts)) {
    V* ai = starts[0];
    PlanNode node{};
    node.kind = N_BRACKET;
    node.at = at;
    node.unit = u;
    node.op = ai[0] == offsetColon || (ai[1] && ai[2] && bk(ai[2]));
    node.sepAfter = at[1] != nullptr;
    compileArguments(b, node, starts);
    node.left = b.arguments[static_cast<size_t>(node.args)].root;  // the first, taken at once
    return b.add(node);
  }
  PlanNode node{};
  node.kind = u && u->t == T_FUNC && u->n >= KIND_CONDITIONAL && u->n <= KIND_DO && kVK(u, CODE) ? N_CONTROL : N_VAR;
  // A list of statements in parentheses, none empty, or the empty list.
  if (u && u->t == T_FUNC && u->n == KIND_UNIT && !kVK(u, CONJ) && kVK(u, CODE)) {
    V* items = codeItems(kVK(u, CODE));
    if (!items[0]) {
      node.kind = N_LIST;
      node.code = kVK(u, CODE);
      node.unit = u;
      node.at = at;
      node.sepAfter = at[1] != nullptr;
      return b.add(node);  // no statements: nargs is 0
    }
    bool filled = items[0] && !bk(items[0]);
    for (I i = 0; filled && items[i]; i++)
      if (bk(items[i]) && (!items[i + 1] || bk(items[i + 1]))) filled = false;
    if (filled) {
      node.kind = N_LIST;
      node.op = items[0] == offsetColon || (items[1] && items[2] && bk(items[2]));
    }
  }
  node.unit = u;
  node.at = at;
  node.sepAfter = at[1] != nullptr;
  if (node.kind == N_CONTROL || node.kind == N_LIST) {
    // Its statements become nodes here, run in place of its own plan.
    V* items = codeItems(kVK(u, CODE));
    std::vector<V*> starts{items};
    for (I i = 0; items[i]; i++)
      if (bk(items[i])) starts.push_back(items + i + 1);
    node.code = kVK(u, CODE);
    node.args = static_cast<int32_t>(b.arguments.size());
    node.nargs = static_cast<int32_t>(starts.size());
    b.inlined.push_back(u);
    for (V* w : starts) b.arguments.push_back(Stmt{static_cast<int32_t>(w - items), -1, w});
    for (int32_t j = 0; j < node.nargs; j++) {
      int32_t root = compileStatement(b, starts[static_cast<size_t>(j)], itemsOfStatement(starts[static_cast<size_t>(j)]));
      b.arguments[static_cast<size_t>(node.args + j)].root = root;
      b.nodes[static_cast<size_t>(root)].statementRoot = node.kind == N_CONTROL;
    }
    return b.add(node);
  }
  // A variable rather than a literal: its function value needs no closure.
  K* slot = static_cast<K*>(*at);
  node.simple = node.kind == N_VAR && (slot == &KTREE || slot == &NIL || Sk(slot[-1]) != LS);
  return b.add(node);
}

// The rest of a statement from v, as the general right-to-left evaluation reads it.
int32_t compileRest(Builder& b, V* v, I n) {
  // Too deep to compile here: the general path refuses it with "stack".
  if (stackLow()) return b.general(N_EX2, v);
  V e0 = v[0];
  if (n == 0 || isRow(e0)) {
    if (n >= 2 && VA(e0) && !adverbRun(v, 1) && e0 != item(DT_OFFSET(reverse))) {
      int32_t right = compileRest(b, v + 1, n - 1);
      PlanNode node{};
      node.kind = N_MONAD;
      Fn1 f = fn1(DT[row(e0)]);
      node.op = f == floor_verb ? MOP_FLOOR : f == count ? MOP_COUNT : MOP_NONE;
      node.at = v;
      node.right = right;
      return b.add(node);
    }
    if (I adverbs; n >= 2 && VA(e0) && (adverbs = adverbRun(v, 1)) > 0 && n > 1 + adverbs) {
      // v/ y: the verb with its adverbs applied to what follows.
      int32_t right = compileRest(b, v + 1 + adverbs, n - 1 - adverbs);
      PlanNode node{};
      node.kind = N_DERIVED;
      node.op = DF_VERB;
      node.nargs = static_cast<int32_t>(adverbs);
      node.at = v;
      node.right = right;
      return b.add(node);
    }
    return b.general(N_EX2, v);
  }
  if (n == 1) return compileOperand(b, v);
  V e1 = v[1];
  if (e1 == offsetColon || (isRow(e1) && v[2] == offsetColon)) {
    bool modified = e1 != offsetColon;
    // x:x,y goes to the general assignment, which grows x where it stands.
    if (adverbClass(e1) || e0 == static_cast<V>(&NIL) || (modified && sva(e1) != 2))
      return b.general(N_EX2, v);
    if (!modified && joinsOntoItself(v + 2, e0)) {
      if (indexedTarget(slotValue(e0))) return b.general(N_EX2, v);
      PlanNode node{};
      node.kind = N_JOIN;
      node.at = v;
      node.right = compileRest(b, v + 4, n - 4);
      // x:x,y with y a single slot: the runner appends an atom itself, as for x,:y.
      node.simple = n == 5 && isSlot(v[4]);
      return b.add(node);
    }
    PlanNode node{};
    node.kind = modified ? N_MODIFY : N_ASSIGN;
    node.op = modified ? fastOp(e1) : OP_NONE;
    node.at = v;
    node.right = compileStatement(b, v + (modified ? 3 : 2), n - (modified ? 3 : 2));
    // a[i]:y: the index is compiled too, unless a return could be taken inside it (a control
    // form or a statement of the general machinery), which the general index lets through.
    K holder = slotValue(e0);
    if (std::vector<V*> starts; plainArguments(holder, &starts) && codeItems(kVK(holder, CODE))[0] != &NIL) {
      size_t from = b.nodes.size();
      compileArguments(b, node, starts);
      for (size_t j = from; j < b.nodes.size(); j++)
        if (b.nodes[j].kind == N_CONTROL || b.nodes[j].kind == N_EX1 || b.nodes[j].kind == N_EX2) node.nargs = 0;
      if (node.nargs) node.unit = holder;
    }
    // x,:y with y a plain variable is simple too: the runner appends an atom itself.
    node.simple = modified && (node.op || e1 == offsetJoin) && b.nodes[static_cast<size_t>(node.right)].kind == N_VAR;
    return b.add(node);
  }
  if (adverbClass(e1)) {
    // f' y: a value with its adverbs applied to what follows.
    I run = adverbRun(v, 1);
    if (n <= 1 + run) return b.general(N_EX2, v);
    PlanNode node{};
    node.kind = N_DERIVED;
    node.op = DF_VALUE;
    node.nargs = static_cast<int32_t>(run);
    node.at = v;
    node.right = compileRest(b, v + 1 + run, n - 1 - run);
    return b.add(node);
  }
  I adverbs = adverbRun(v, 2);
  bool dyadicVerb = isRow(e1) && sva(e1) == 2;
  if (adverbs > 0 && n > 2 + adverbs) {
    // x v/ y and x f' y: the right side, the verb's value, then the left side.
    int32_t right = compileRest(b, v + 2 + adverbs, n - 2 - adverbs);
    int32_t left = compileOperand(b, v);
    b.nodes[static_cast<size_t>(left)].sepAfter = 0;
    PlanNode node{};
    node.kind = N_DERIVED;
    node.op = DF_DYAD;
    node.nargs = static_cast<int32_t>(adverbs);
    node.at = v;
    node.left = left;
    node.right = right;
    return b.add(node);
  }
  if (dyadicVerb || adverbs > 0) {
    if (adverbs > 0 || !dyadicVerb || e1 == offsetDot || n < 3) return b.general(N_EX2, v);
    int32_t right = compileRest(b, v + 2, n - 2);
    int32_t left = compileOperand(b, v);
    b.nodes[static_cast<size_t>(left)].sepAfter = 0;
    PlanNode node{};
    node.kind = N_DYAD;
    node.op = fastOp(e1);
    node.simple = node.op && b.nodes[static_cast<size_t>(left)].kind == N_VAR &&
               b.nodes[static_cast<size_t>(right)].kind == N_VAR;
    node.at = v;
    node.left = left;
    node.right = right;
    return b.add(node);
  }
  int32_t right = compileRest(b, v + 1, n - 1);
  int32_t left = compileOperand(b, v);
  b.nodes[static_cast<size_t>(left)].sepAfter = 0;
  PlanNode node{};
  node.kind = N_CALL;
  node.at = v;
  node.left = left;
  node.right = right;
  return b.add(node);
}

// A whole statement as the statement step reads it: only the shapes it hands on to the
// right-to-left evaluation are compiled.
int32_t compileStatement(Builder& b, V* w, I n) {
  if (n == 0) return b.general(N_EX1, w);
  if (isRow(w[0]) && row(w[0]) >= DT_ADVERB_OFFSET && row(w[0]) < DT_VERB_OFFSET && w[1] &&
      w[1] != item(offsetScan))
    return b.general(N_EX1, w);
  I count = 0;
  while (count < n) {
    count++;
    if (w[count - 1] == offsetColon) break;
  }
  V last = w[count - 1];
  if (count == 1 && n > 1 && w[0] == offsetColon && isSlot(w[1])) {
    // A return: the rest of the statement is a statement of its own.
    PlanNode node{};
    node.kind = N_RETURN;
    node.at = w;
    node.right = compileStatement(b, w + 1, n - 1);
    return b.add(node);
  }
  if (VA(last) && !(count > 1 && last == offsetColon)) return b.general(N_EX1, w);
  return compileRest(b, w, n);
}

// The key of the unit's constant whose value slot is slot (the empty symbol for a literal), or
// null when slot is no constant of the unit: a variable, or the attributes of a name ending in
// a dot, whose neighbour is a value rather than a key.
S constantKey(K unit, K* slot) {
  K locals = unit && unit->t == T_FUNC ? kVK(unit, LOCALS) : nullptr;
  if (!locals || (locals->t != T_LIST && locals->t != T_DICT)) return nullptr;
  for (I i = 0; i < locals->n; i++)
    if (EVP(DI(locals, i)) == slot) return ES(DI(locals, i));
  return nullptr;
}

// The slot of a unit's constant _f, the function whose body it is: nothing can assign it, and
// it lives as long as the code that names it, so a call through it needs no reference of its own.
bool isSelfReference(S key) { return key && key[0] == '_' && key[1] == 'f' && !key[2]; }

}  // namespace

PlanHeader* makePlan(K x) {
  K code = kVK(x, CODE);
  K cached = kVK(x, CACHE_TREE);
  if (!code) return reinterpret_cast<PlanHeader*>(kerr("type"));
  Builder b;
  V* v = codeItems(code);
  I start = 0;
  for (I i = 0;; i++) {
    if (v[i] && !bk(v[i])) continue;
    b.statements.push_back(Stmt{static_cast<int32_t>(start), -1, v + start});
    if (!v[i]) break;
    start = i + 1;
  }
  for (size_t s = 0; s < b.statements.size(); s++) {
    b.statements[s].root = compileStatement(b, b.statements[s].at, itemsOfStatement(b.statements[s].at));
    b.nodes[static_cast<size_t>(b.statements[s].root)].statementRoot = 1;
  }
  // The unit's own constants by slot, so that each variable node is told from them at once.
  std::unordered_map<K*, S> constants;
  b.inlined.push_back(x);
  for (K unit : b.inlined)
    if (K locals = kVK(unit, LOCALS); locals && (locals->t == T_LIST || locals->t == T_DICT))
      for (I i = 0; i < locals->n; i++) constants.emplace(EVP(DI(locals, i)), ES(DI(locals, i)));
  for (PlanNode& n : b.nodes) {
    n.slot = isSlot(n.at[0]) ? static_cast<K*>(n.at[0]) : nullptr;
    if ((n.kind == N_DYAD || n.kind == N_MODIFY) && isRow(n.at[1])) n.text = DT[row(n.at[1])].text;
    if (n.kind == N_BRACKET) {
      // The applied value's slot, when it is a variable: a literal there may need a closure.
      K* f = static_cast<K*>(codeItems(kVK(n.unit, CODE))[0]);
      S key = constantKey(n.unit, f);
      if (!key) {
        auto found = constants.find(f);
        if (found != constants.end()) key = found->second;
      }
      n.slot2 = key != LS ? f : nullptr;
      n.selfReference = isSelfReference(key);
    }
    if (n.kind == N_VAR) {
      auto found = constants.find(n.slot);
      n.selfReference = found != constants.end() && isSelfReference(found->second);
    }
    if (n.kind == N_DYAD && n.simple) {
      n.slot = static_cast<K*>(*b.nodes[static_cast<size_t>(n.left)].at);
      n.slot2 = static_cast<K*>(*b.nodes[static_cast<size_t>(n.right)].at);
    }
    if ((n.kind == N_ASSIGN || n.kind == N_MODIFY) && n.simple)
      n.slot2 = static_cast<K*>(*b.nodes[static_cast<size_t>(n.right)].at);
    if (n.kind == N_JOIN && n.simple) n.slot2 = static_cast<K*>(n.at[4]);
    n.shape = n.kind == N_VAR       ? S_VAR
              : n.kind == N_BRACKET ? S_BRACKET
              : n.kind == N_CONTROL ? S_CONTROL
              : n.kind == N_DYAD && n.op && !n.simple ? S_DYAD
              : n.kind == N_CALL    ? S_CALL
              : !n.simple           ? S_OTHER
              : n.kind == N_DYAD    ? S_DYAD_SLOTS
              : !n.op               ? S_GROW
              : n.statementRoot     ? S_CHANGE
                                    : S_OTHER;
    if (n.shape == S_OTHER && (n.kind == N_ASSIGN || n.kind == N_MODIFY)) n.shape = S_ASSIGN;
  }
  size_t codeRoom = canHoldIntegerCode(b.nodes.data(), static_cast<I>(b.nodes.size()), static_cast<I>(b.statements.size()))
                        ? b.nodes.size() + b.arguments.size() + 2
                        : 0;
  size_t bytes = sizeof(PlanHeader) + (b.statements.size() + b.arguments.size()) * sizeof(Stmt) +
                 b.nodes.size() * sizeof(PlanNode) + codeRoom * sizeof(IntOp);
  K plan = newKraw(-3, static_cast<I>(bytes));
  if (!plan) return nullptr;
  auto* h = reinterpret_cast<PlanHeader*>(kC(plan));
  h->code = code;
  h->statements = static_cast<int32_t>(b.statements.size());
  h->argumentStatements = static_cast<int32_t>(b.arguments.size());
  h->nodes = static_cast<int32_t>(b.nodes.size());
  h->heldCalls = 0;
  h->argumentsAt = static_cast<int32_t>(sizeof(PlanHeader) + b.statements.size() * sizeof(Stmt));
  h->nodesAt = h->argumentsAt + static_cast<int32_t>(b.arguments.size() * sizeof(Stmt));
  h->codeAt = codeRoom ? h->nodesAt + static_cast<int32_t>(b.nodes.size() * sizeof(PlanNode)) : 0;
  h->codeRoom = static_cast<int32_t>(codeRoom);
  h->codeState = codeRoom ? CODE_UNTRIED : CODE_NONE;
  h->codeParams = h->codeGivenBack = 0;
  auto* st = reinterpret_cast<Stmt*>(h + 1);
  if (!b.statements.empty()) std::memcpy(st, b.statements.data(), b.statements.size() * sizeof(Stmt));
  if (!b.arguments.empty()) std::memcpy(st + h->statements, b.arguments.data(), b.arguments.size() * sizeof(Stmt));
  if (!b.nodes.empty())
    std::memcpy(st + h->statements + h->argumentStatements, b.nodes.data(), b.nodes.size() * sizeof(PlanNode));
  if (cached) cd(cached);
  kVK(x, CACHE_TREE) = plan;
  return h;
}

namespace {

// A value between nodes: an object (a new reference, or null on error), an unboxed integer,
// or an unboxed float (its bits in i).
k0 unboxedTags[2];
K const UNBOXED = &unboxedTags[0];
K const UNBOXED_FLOAT = &unboxedTags[1];
struct Val {
  K k;
  I i;
};
[[gnu::always_inline]] inline Val boxed(K k) { return Val{k, 0}; }
[[gnu::always_inline]] inline Val unboxed(I i) { return Val{UNBOXED, i}; }
inline Val unboxedFloat(F f) {
  Val v{UNBOXED_FLOAT, 0};
  std::memcpy(&v.i, &f, sizeof f);
  return v;
}
inline F floatBits(I i) {
  F f;
  std::memcpy(&f, &i, sizeof f);
  return f;
}
// No object: nothing to release, nothing to test for the separator.
[[gnu::always_inline]] inline bool isUnboxed(const Val& v) {
  return reinterpret_cast<uintptr_t>(v.k) - reinterpret_cast<uintptr_t>(UNBOXED) < sizeof unboxedTags;
}
[[gnu::always_inline]] inline K box(const Val& v) {
  return v.k == UNBOXED ? newInteger(v.i) : v.k == UNBOXED_FLOAT ? newFloat(floatBits(v.i)) : v.k;
}
[[gnu::always_inline]] inline void drop(const Val& v) { if (!isUnboxed(v)) releaseValue(v.k); }
// An integer atom, unboxed or not.
[[gnu::always_inline]] inline bool integerOf(const Val& v, I* value) {
  if (v.k == UNBOXED) { *value = v.i; return true; }
  if (!isObject(v.k) || v.k->t != T_INT) return false;
  *value = Ik(v.k);
  return true;
}

// An integer or float atom, unboxed or not.
struct Number {
  bool isFloat;
  F f;
  I i;
};
inline bool numberOf(const Val& v, Number* x) {
  if (v.k == UNBOXED) { *x = Number{false, 0, v.i}; return true; }
  if (v.k == UNBOXED_FLOAT) { *x = Number{true, floatBits(v.i), 0}; return true; }
  if (!isObject(v.k) || v.k->t > T_FLOAT || v.k->t < T_INT) return false;
  *x = v.k->t == T_INT ? Number{false, 0, Ik(v.k)} : Number{true, Fk(v.k), 0};
  return true;
}

// An integer atom held in a slot, read without evaluating anything.
[[gnu::always_inline]] inline bool intIn(V slot, I* value) {
  K x = slotValue(slot);
  if (!x || x->t != T_INT) return false;
  *value = Ik(x);
  return true;
}

// The verb of op on two numbers of which at least one is a float, as the primitives give it:
// arithmetic widens an integer as a cast does, comparison as the tolerant order reads 0N and 0I.
inline Val computeFloat(int32_t op, const Number& a, const Number& b) {
  auto arith = [](const Number& x) { return x.isFloat ? x.f : static_cast<F>(x.i); };
  auto order = [](const Number& x) { return x.isFloat ? x.f : I2F(x.i); };
  switch (op) {
    case OP_PLUS: return unboxedFloat(arith(a) + arith(b));
    case OP_MINUS: return unboxedFloat(arith(a) - arith(b));
    case OP_TIMES: return unboxedFloat(arith(a) * arith(b));
    case OP_LESS: return unboxed(FC(order(b), order(a)) > 0);
    case OP_MORE: return unboxed(FC(order(a), order(b)) > 0);
    case OP_DIVIDE: return unboxedFloat(divideFloats(arith(a), arith(b)));
    default: return unboxed(FC(order(a), order(b)) == 0);
  }
}

struct Runner {
  PlanHeader* h;
  PlanNode* nodes;
  Stmt* arguments;

  // A value that is passed on as an object: a plain slot gives the object it holds rather
  // than a copy of its integer.
  [[gnu::hot]] Val argument(int32_t index) {
    const PlanNode& n = nodes[index];
    if (n.kind != N_VAR) return node(index);
    K x = slotValue(*n.at);
    K z = x && x->t != T_FUNC ? ci(x) : itemValue(*n.at);
    if (n.sepAfter && state.unwind.fer == Unwind::Error && !state.display.fCheck) { release(z); return boxed(nullptr); }
    return boxed(z);
  }

  [[gnu::hot]] Val statement(const Stmt& s) { return node(s.root); }

  // A dyad of two integer slots computed where its value is used, as node gives it.
  [[gnu::always_inline]] Val quick(int32_t index) {
    const PlanNode& n = nodes[index];
    I a, b;
    if (n.shape == S_DYAD_SLOTS && intIn(n.slot, &a) && intIn(n.slot2, &b)) {
      recordVerb(n);
      return unboxed(compute(n.op, a, b));
    }
    return node(index);
  }

  // A node's value: the commonest shapes here, everything else out of line. The dispatch is
  // made inline at every site, so that each predicts its own steady mix of shapes.
  [[gnu::always_inline]] Val node(int32_t index) {
    const PlanNode& n = nodes[index];
    I a, b;
    int32_t shape = n.shape;
    if (shape == S_VAR) {
      K x = *n.slot;
      if (x && x->t == T_INT && !(n.sepAfter && state.unwind.fer == Unwind::Error && !state.display.fCheck))
        return unboxed(Ik(x));
    } else if (shape == S_DYAD_SLOTS) {
      if (intIn(n.slot, &a) && intIn(n.slot2, &b)) {
        recordVerb(n);
        return unboxed(compute(n.op, a, b));
      }
    } else if (shape == S_DYAD) {
      return dyad(n);
    } else if (shape == S_CALL) {
      return call(n);
    } else if (shape == S_ASSIGN) {
      return assignment(n);
    } else if (shape == S_BRACKET) {
      return bracketNode(n);
    } else if (shape == S_CONTROL) {
      return control(n);
    } else if (shape == S_CHANGE) {
      // An integer variable changed by an integer variable or constant: the atom that nothing
      // else holds takes the new value where it is.
      K t = *n.slot;
      if (t && t->t == T_INT && rc(t) == 1 && intIn(n.slot2, &b) && !unwinding()) {
        recordVerb(n);
        Ik(t) = compute(n.op, Ik(t), b);
        return unboxed(Ik(t));
      }
    } else if (shape == S_GROW) {
      // An integer into room the vector that only x holds already has.
      K t = *n.slot, y = *n.slot2;
      if (t && y && t->t == -T_INT && y->t == T_INT && rc(t) == 1 && !unwinding() &&
          sz(-T_INT, t->n + 1) <= (I(1) << kclass(t))) {
        kI(t)[t->n++] = Ik(y);
        return boxed(ci(t));
      }
    }
    return general(n);
  }

  [[gnu::noinline, gnu::hot]] Val general(const PlanNode& n) {
    switch (n.kind) {
      case N_VAR: {
        K x = slotValue(*n.at);
        if (x && (x->t == T_INT || x->t == T_FLOAT)) {
          if (n.sepAfter && state.unwind.fer == Unwind::Error && !state.display.fCheck) return boxed(nullptr);
          return x->t == T_INT ? unboxed(Ik(x)) : unboxedFloat(Fk(x));
        }
        // A noun is its own value: no unit to run, no literal to close over.
        K z = x && x->t != T_FUNC ? ci(x) : itemValue(*n.at);
        if (n.sepAfter && state.unwind.fer == Unwind::Error && !state.display.fCheck) { release(z); return boxed(nullptr); }
        return boxed(z);
      }
      case N_CONTROL: return control(n);
      case N_BRACKET: return bracketNode(n);
      case N_DYAD: return dyad(n);
      case N_MONAD: {
        if (stackLow()) return boxed(kerr("stack"));
        Val r = node(n.right);
        if (!r.k) return r;
        if (stopsStatements() && !errorClear()) {
          if (!isUnboxed(r)) release(r.k);
          return boxed(nullptr);
        }
        if (Val z; n.op && monad(n.op, r, &z)) return z;
        K right = box(r);
        if (!right) return boxed(nullptr);
        K z = dv_ex(nullptr, n.at, right);
        releaseValue(right);
        return boxed(z);
      }
      case N_CALL: return call(n);
      case N_LIST: return list(n);
      case N_DERIVED: return derived(n);
      case N_JOIN: return joinSelf(n);
      case N_RETURN: {
        Val z = node(n.right);
        if (!z.k) return z;
        if (isSeparatorValue(z.k)) z.k = _n();
        state.unwind.fer = Unwind::Return;
        return z;
      }
      case N_ASSIGN:
      case N_MODIFY: return assignment(n);
      case N_EX1: {
        generalRuns++;
        I position = 0;
        return boxed(ex1(n.at, nullptr, &position, 0, 0));
      }
      default: generalRuns++; return boxed(ex2(n.at, nullptr));
    }
  }

  // The atom forms of the monads the plan marks, as the verbs give them: false, with nothing
  // done, for anything else. Consumes r when it gives a value.
  static bool monad(int32_t op, Val r, Val* z) {
    K x = r.k;
    bool integer = x == UNBOXED || (isObject(x) && x->t == T_INT);
    bool real = x == UNBOXED_FLOAT || (isObject(x) && x->t == T_FLOAT);
    if (op == MOP_FLOOR && integer) {
      *z = r;
    } else if (op == MOP_FLOOR && real) {
      *z = unboxed(floorFloat(x == UNBOXED_FLOAT ? floatBits(r.i) : Fk(x)));
      if (x != UNBOXED_FLOAT) releaseValue(x);
    } else if (op == MOP_COUNT && (isUnboxed(r) || isObject(x))) {
      *z = unboxed(isUnboxed(r) ? 1 : countI(x));
      if (!isUnboxed(r)) releaseValue(x);
    } else {
      return false;
    }
    return true;
  }

  // f y: a plain lambda of one parameter is called with y directly.
  [[gnu::noinline, gnu::hot]] Val call(const PlanNode& n) {
    Val r = argument(n.right);
    if (!r.k) return r;
    if (stopsStatements() && !errorClear()) return r;
    K right = box(r);
    if (!right) return boxed(nullptr);
    // A lambda named by a variable is the variable's value: no evaluation, no closure.
    K operand;
    const PlanNode& f = nodes[n.left];
    K held = slotValue(*f.at);
    bool borrowed = false;
    if (f.kind == N_VAR && f.simple && held && held->t == T_FUNC && held->n == KIND_LAMBDA) {
      borrowed = f.selfReference;
      operand = borrowed ? held : ci(held);
    } else {
      operand = box(node(n.left));
    }
    if (!operand) { release(right); return boxed(nullptr); }
    Val z;
    if (isObject(operand) && (operand->t <= 0 || operand->t == T_DICT) && isObject(right) && itemAt(operand, right, &z)) {
      if (!borrowed) releaseValue(operand);
      return z;
    }
    if (isObject(operand) && operand->t == T_FUNC && operand->n == KIND_LAMBDA && !kVK(operand, CONJ) &&
        kVK(operand, PARAMS)->n == 1) {
      if (state.calls.stk > MAX_NESTED_CALLS) {
        z = boxed(kerr("stack"));
      } else {
        state.calls.stk++;
        if (!isObject(right) || !tryCallOne(operand, right, &z)) z = callFramed(operand, &right, 1);
        state.calls.stk--;
        right = nullptr;
      }
    } else {
      V slot = &operand;
      z = boxed(dv_ex(nullptr, reinterpret_cast<V*>(&slot), right));
    }
    if (!borrowed) releaseValue(operand);
    releaseValue(right);
    return z;
  }

  // x v y with v a dyadic primitive; node has tried two integer slots already.
  [[gnu::noinline, gnu::hot]] Val dyad(const PlanNode& n) {
    if (stackLow()) return boxed(kerr("stack"));
    Val r = node(n.right);
    if (!r.k) return r;
    if (stopsStatements() && !errorClear()) return r;
    Val l = node(n.left);
    I a, b;
    if (n.op && integerOf(l, &a) && integerOf(r, &b)) {
      recordVerb(n);
      drop(l);
      drop(r);
      return unboxed(compute(n.op, a, b));
    }
    return dyadOf(n, l, r);
  }

  // A dyad of two values evaluated, other than two integers of a fast verb.
  [[gnu::noinline]] Val dyadOf(const PlanNode& n, Val l, Val r) {
    Number x, y;
    // A float modulus takes the verb's own way.
    if (n.op && n.op != OP_MOD && numberOf(l, &x) && numberOf(r, &y)) {
      recordVerb(n);
      drop(l);
      drop(r);
      return computeFloat(n.op, x, y);
    }
    K right = box(r);
    if (!right) { drop(l); return boxed(nullptr); }
    K left = box(l);
    if (!left || (stopsStatements() && !errorClear())) { release(right); return boxed(left); }
    if (n.at[1] == offsetJoin && heldAlone(left) && isObject(right) &&
        (reinterpret_cast<uintptr_t>(left) & static_cast<uintptr_t>(PG - 1)) != 8) {  // not in a mapped file
      // An intermediate that only this join holds grows where it stands, as x,:y grows x.
      I done = appendInPlace(&left, right);
      if (done) {
        recordVerb(n);
        releaseValue(right);
        if (done > 0) return boxed(left);
        release(left);
        return boxed(nullptr);
      }
    }
    offerSpare(n.at[1], left, right);
    K z = dv_ex(left, n.at + 1, right);
    spareOperand = nullptr;
    release(left);
    releaseValue(right);
    return boxed(z);
  }

  // A control form: its statements run from this plan while its items are the ones compiled.
  [[gnu::noinline, gnu::hot]] Val control(const PlanNode& n) {
    K x = *n.slot;
    Val z;
    if (x != n.unit) {
      z = boxed(itemValue(*n.at));
    } else {
      z = kVK(x, CODE) != n.code                   ? runControl(x)
          : x->n == KIND_CONDITIONAL && n.nargs == 3 ? conditional(arguments + n.args)
                                                     : run(static_cast<Mode>(x->n), arguments + n.args, n.nargs);
      if (!isUnboxed(z)) z.k = literalValue(*n.at, z.k);
    }
    if (n.sepAfter && state.unwind.fer == Unwind::Error && !state.display.fCheck) { drop(z); return boxed(nullptr); }
    return z;
  }

  // A derived verb applied, as the general statement applies it: the right side first, then
  // the verb's value where it is a slot, then the left side.
  [[gnu::noinline]] Val derived(const PlanNode& n) {
    if (stackLow()) return boxed(kerr("stack"));
    Val r = node(n.right);
    if (!r.k) return r;
    if (stopsStatements() && !errorClear()) {
      if (n.op != DF_VERB) return r;
      drop(r);
      return boxed(nullptr);
    }
    K right = box(r);
    if (!right) return boxed(nullptr);
    V* v = n.at;
    I adverbs = n.nargs;
    K z;
    if (n.op == DF_VERB) {
      z = dv_ex(nullptr, &v[adverbs], right);
    } else if (n.op == DF_VALUE) {
      K operand = itemValue(v[0]);
      if (!operand) { release(right); return boxed(nullptr); }
      OperandCopy verb(v, 1 + adverbs, &operand);
      z = dv_ex(nullptr, verb.last(), right);
      release(operand);
    } else {
      K operand = nullptr;
      if (!isRow(v[1]) && !(operand = itemValue(v[1]))) { release(right); return boxed(nullptr); }
      OperandCopy verb(v + 1, 1 + adverbs, operand ? &operand : nullptr);
      K left = box(node(n.left));
      if (!left || (stopsStatements() && !errorClear())) {
        release(operand);
        release(right);
        return boxed(left);
      }
      z = dv_ex(left, verb.last(), right);
      release(operand);
      release(left);
    }
    release(right);
    return boxed(z);
  }

  // x:x,y as the general assignment makes it: y, then x, then the join where x stands when
  // only x holds it, and the assignment of what that gives.
  [[gnu::noinline]] Val joinSelf(const PlanNode& n) {
    K* target = n.slot;
    K y = joined(n, target);
    if (isSeparatorValue(y)) y = nullptr;
    if (unwinding()) {
      release(y);
      return boxed(state.unwind.fer == Unwind::Error && !y ? nullptr : _n());
    }
    return boxed(assignValue(target, false, offsetColon, nullptr, y));
  }

  K joined(const PlanNode& n, K* target) {
    if (stackLow()) return kerr("stack");
    Val r = node(n.right);
    if (!r.k) return nullptr;
    K right = box(r);
    if (!right) return nullptr;
    if (stopsStatements() && !errorClear()) return right;
    K left = itemValue(n.at[2]);
    if (!left || (stopsStatements() && !errorClear())) { release(right); return left; }
    if (left == *target && rc(left) == 2) {
      cd(left);
      I done = appendInPlace(target, right);
      if (done) {
        release(right);
        return done > 0 ? ci(*target) : nullptr;
      }
      ci(left);
    }
    K z = dv_ex(left, &n.at[3], right);
    release(left);
    release(right);
    return z;
  }

  // (a;b;…): its statements right to left, as a list collapses; one alone is its value.
  [[gnu::noinline, gnu::hot]] Val list(const PlanNode& n) {
    if (stackLow()) return boxed(kerr("stack"));
    K x = *n.slot;
    Val z;
    if (x != n.unit || kVK(x, CODE) != n.code) {
      z = boxed(itemValue(*n.at));
    } else {
      z = listOf(n);
      if (!isUnboxed(z) && z.k) z.k = literalValue(*n.at, z.k);
    }
    if (n.sepAfter && state.unwind.fer == Unwind::Error && !state.display.fCheck) { drop(z); return boxed(nullptr); }
    return z;
  }

  static constexpr int32_t HELD_ITEMS = 8;

  Val listOf(const PlanNode& n) {
    Stmt* st = arguments + n.args;
    int32_t count = n.nargs;
    if (!count) return boxed(newK(0, 0));
    K list = nullptr;
    // Numbers from the right end are held unboxed until an item that is not one: a list of
    // integers alone, or of floats alone, collapses to a vector, made then without an atom for
    // each item.
    Val held[HELD_ITEMS];
    int32_t heldFrom = count;
    for (int32_t s = count - 1; s >= 0; s--) {
      V* w = st[s].at;
      if (w[0] == offsetColon && isSlot(w[1])) state.unwind.fer = Unwind::Return;
      Val v = node(st[s].root);
      bool stops = state.unwind.fer1 || (stopsStatements() && n.op);
      // A single item needs no list: the list would collapse to it.
      if (count == 1 && isUnboxed(v) && !stops) return v;
      if (isUnboxed(v) && !stops && !list && count <= HELD_ITEMS) {
        held[s] = v;
        heldFrom = s;
        continue;
      }
      K z = box(v);
      // A list left early by a return hands on the value of the statement it stopped at, as
      // an object: that statement may be empty or a bare primitive.
      if (state.unwind.fer1) {
        release(list);
        state.unwind.fer1 = 1;
        return boxed(z ? asObject(z) : nullptr);
      }
      if (!z) { release(list); return boxed(nullptr); }
      if (stops) {
        release(list);
        state.unwind.fer1 = 1;
        return boxed(asObject(z));
      }
      if (isSeparatorValue(z)) z = _n();
      else if (!(z = asObject(z))) { release(list); return boxed(nullptr); }
      if (count == 1) return boxed(z);
      if (!list) {
        if (!(list = newK(0, count))) { release(z); return boxed(nullptr); }
        if (!boxInto(list, held, heldFrom, count)) { cd(z); cd(list); return boxed(nullptr); }
      }
      kK(list)[s] = z;
    }
    if (!list) return boxed(numbersOf(held, count));
    return boxed(collapse(list));
  }

  // The held numbers from..count-1 boxed into list; false when an atom cannot be made.
  static bool boxInto(K list, const Val* held, int32_t from, int32_t count) {
    for (int32_t j = from; j < count; j++)
      if (!(kK(list)[j] = box(held[j]))) return false;
    return true;
  }

  // The list of count held numbers, collapsed.
  static K numbersOf(const Val* held, int32_t count) {
    bool integers = true, floats = true;
    for (int32_t j = 0; j < count; j++) {
      integers &= held[j].k == UNBOXED;
      floats &= held[j].k == UNBOXED_FLOAT;
    }
    if (integers || floats) {
      K z = newKraw(integers ? -T_INT : -T_FLOAT, count);
      if (!z) return nullptr;
      // Both kinds keep their bits in i.
      for (int32_t j = 0; j < count; j++) std::memcpy(kC(z) + j * sizeof(I), &held[j].i, sizeof(I));
      return z;
    }
    K list = newK(0, count);
    if (!list) return nullptr;
    if (!boxInto(list, held, 0, count)) { cd(list); return nullptr; }
    return collapse(list);
  }

  [[gnu::noinline, gnu::hot]] Val bracketNode(const PlanNode& n) {
    Val z = bracket(n);
    if (n.sepAfter && state.unwind.fer == Unwind::Error && !state.display.fCheck) { drop(z); return boxed(nullptr); }
    return z;
  }

  // a[i]:y and a[i]v:y as the general assignment makes them, the index first, with y a node
  // of this plan.
  [[gnu::noinline]] Val indexedAssignment(const PlanNode& n, K holder) {
    bool modified = n.kind == N_MODIFY;
    V modifier = modified ? n.at[1] : offsetColon;
    K index;
    K* target;
    Val at;
    I position;
    if (!modified && n.nargs == 1 && holder == n.unit && integerOf(at = argument(arguments[n.args].root), &position)) {
      // v[i]:y with i an integer: an atom of the vector's type that only this slot holds is
      // written where it stands, as the general assignment writes it.
      Val yv = argument(n.right);
      target = static_cast<K*>(codeItems(kVK(holder, CODE))[0]);
      K t = *target;
      if (t && !unwinding() && rc(t) <= 1 && position >= 0 && position < t->n) {
        I yi;
        if (t->t == -T_INT && integerOf(yv, &yi)) {
          kI(t)[position] = yi;
          drop(at);
          return yv;
        }
        if (t->t == -T_FLOAT && (yv.k == UNBOXED_FLOAT || (isObject(yv.k) && yv.k->t == T_FLOAT))) {
          kF(t)[position] = yv.k == UNBOXED_FLOAT ? floatBits(yv.i) : Fk(yv.k);
          drop(at);
          return yv;
        }
      }
      K i = box(at);
      index = i ? newK(0, 1) : nullptr;
      if (!index) { release(i); drop(yv); return boxed(nullptr); }
      kK(index)[0] = i;
      K y = box(yv);
      if (isSeparatorValue(y)) y = nullptr;
      if (unwinding()) {
        release(y);
        release(index);
        return boxed(state.unwind.fer == Unwind::Error && !y ? nullptr : _n());
      }
      if (!y && isUnboxed(yv)) { cd(index); return boxed(nullptr); }
      return boxed(assignValue(target, modified, modifier, index, y));
    }
    if (!modified && n.nargs == 1 && holder == n.unit) {
      // Not an integer index: it joins the list the general way.
      K z = box(at);
      if (z && isSeparatorValue(z)) z = nullptr;
      else if (!z || !(z = asObject(z))) return boxed(nullptr);
      if (!(index = newK(0, 1))) { release(z); return boxed(nullptr); }
      kK(index)[0] = z;
      target = static_cast<K*>(codeItems(kVK(holder, CODE))[0]);
    } else {
      target = holder == n.unit ? compiledIndex(n, holder, &index) : indexedSlot(holder, &index);
    }
    if (!target) return boxed(nullptr);
    K y = nullptr;
    if (!(modified && sva(modifier) == 1)) {
      y = box(argument(n.right));
      if (isSeparatorValue(y)) y = nullptr;
      if (unwinding()) {
        release(y);
        release(index);
        return boxed(state.unwind.fer == Unwind::Error && !y ? nullptr : _n());
      }
    }
    return boxed(assignValue(target, modified, modifier, index, y));
  }

  // indexedSlot for an index compiled into this plan: its statements right to left, each value
  // an object, as an argument list has them.
  K* compiledIndex(const PlanNode& n, K holder, K* index) {
    K list = newK(0, n.nargs);
    if (!list) return nullptr;
    for (int32_t s = n.nargs - 1; s >= 0; s--) {
      K z = box(argument(arguments[n.args + s].root));
      if (z && isSeparatorValue(z)) z = nullptr;  // a missing index
      else if (!z || !(z = asObject(z))) { cd(list); return nullptr; }
      kK(list)[s] = z;
    }
    *index = list;
    return static_cast<K*>(codeItems(kVK(holder, CODE))[0]);
  }

  // The value of an assignment: the integer itself where the statement's value is dropped or
  // boxed anyway, else the target's value, shared, as the general assignment gives it.
  Val assigned(const PlanNode& n, K* target, I value) { return n.statementRoot ? unboxed(value) : boxed(ci(*target)); }

  [[gnu::noinline, gnu::hot]] Val assignment(const PlanNode& n) {
    if (n.kind == N_MODIFY && n.at[1] == offsetJoin && nodes[n.right].kind == N_VAR && !unwinding()) {
      // x,:y with y a plain variable: grown where it stands without taking a reference to y;
      // whatever that declines goes the general way.
      K* target = static_cast<K*>(*n.at);
      K t = *target, y = slotValue(*nodes[n.right].at);
      if (t && y && t != y && rc(t) == 1 && t->t != T_DICT && t->t != T_FUNC && y->t != T_FUNC) {
        I done = appendInPlace(target, y);
        if (done) return boxed(done > 0 ? ci(*target) : nullptr);
      }
    }
    if (K holder = slotValue(*n.at); indexedTarget(holder)) return indexedAssignment(n, holder);
    bool modified = n.kind == N_MODIFY;
    V modifier = modified ? n.at[1] : offsetColon;
    K* target = static_cast<K*>(*n.at);
    // A plain slot on the right gives the object it holds, which the target then shares.
    Val y = argument(n.right);
    if (isSeparatorValue(y.k)) y.k = nullptr;
    if (unwinding()) { drop(y); return boxed(state.unwind.fer == Unwind::Error && !y.k ? nullptr : _n()); }
    K t = *target;
    I b;
    bool integers = t && t->t == T_INT && y.k && integerOf(y, &b);
    if (integers && modified && n.op) {
      // The verb makes a new integer from the old one; an atom that nothing else holds takes
      // it where it is.
      recordVerb(n);
      I value = compute(n.op, Ik(t), b);
      drop(y);
      if (rc(t) == 1) {
        Ik(t) = value;
      } else {
        K z = newInteger(value);
        if (!z) return boxed(nullptr);
        cd(t);
        *target = z;
      }
      return assigned(n, target, value);
    }
    if (integers && !modified && rc(t) == 1 && (isUnboxed(y) || rc(y.k) == 1)) {
      // A new integer that nothing else holds replaces one that nothing else holds: the old
      // atom takes its value.
      Ik(t) = b;
      drop(y);
      return assigned(n, target, b);
    }
    Number fy;
    bool floatOp = n.op == OP_PLUS || n.op == OP_MINUS || n.op == OP_TIMES;
    if (t && t->t == T_FLOAT && rc(t) == 1 && y.k && numberOf(y, &fy) &&
        (modified ? floatOp : fy.isFloat && (isUnboxed(y) || rc(y.k) == 1))) {
      // A float that nothing else holds takes the new float where it is, as an integer does.
      F value = fy.f;
      if (modified) {
        recordVerb(n);
        value = floatBits(computeFloat(n.op, Number{true, Fk(t), 0}, fy).i);
      }
      drop(y);
      Fk(t) = value;
      return n.statementRoot ? unboxedFloat(value) : boxed(ci(t));
    }
    K yk = box(y);
    if (isUnboxed(y) && !yk) return boxed(nullptr);
    return boxed(assignValue(target, modified, modifier, nullptr, yk));
  }

  // f[a;b;…]: the arguments right to left as a bracket list evaluates them; a plain lambda
  // is called with them directly, anything else gets them as a list.
  [[gnu::always_inline]] Val bracket(const PlanNode& n) {
    K x = *n.slot;
    if (x != n.unit) return boxed(itemValue(*n.at));
    if (n.nargs != 1) return bracketList(n, x, nullptr);
    // One argument, the commonest: a value with nothing pending goes straight to the call.
    int32_t root = n.left;
    K z = box(nodes[root].kind == N_VAR ? argument(root) : quick(root));
    if (!isObject(z) || state.unwind.fer1 || stopsStatements()) [[unlikely]]
      return bracketList(n, x, &z);
    K f = n.slot2 ? *n.slot2 : nullptr;
    if (f && f->t == T_FUNC && f->n == KIND_LAMBDA && !kVK(f, CONJ) && kVK(f, PARAMS)->n == 1) [[likely]] {
      Val r;
      if (n.selfReference) return tryCallOne(f, z, &r) ? r : callFramed(f, &z, 1);
      ci(f);
      if (!tryCallOne(f, z, &r)) r = callFramed(f, &z, 1);
      if (f->_c >= 512) f->_c -= 256;  // what cd does, without a call
      else cd(f);
      return r;
    }
    Val item;
    if (f && (f->t <= 0 || f->t == T_DICT) && itemAt(f, z, &item)) return item;
    K y = newK(0, 1);
    if (!y) { release(z); return boxed(nullptr); }
    kK(y)[0] = z;
    return boxed(finishBracket(x, y, Mode::List, n.slot2));
  }

  // v[i] at one position of a list or an int, float, char or symbol vector v, or at one symbol
  // of a dictionary v: its item, as indexing gives it (nil for a missing key), with i released;
  // false, with nothing done, for anything else.
  [[gnu::noinline]] static bool itemAt(K v, K i, Val* item) {
    if (v->t == T_DICT) {
      if (i->t != T_SYM) return false;
      K e = DE(v, Sk(i));
      K value = e ? EV(e) : nullptr;
      *item = boxed(value ? ci(value) : _n());
      cd(i);
      return true;
    }
    if (v->t < -T_SYM || i->t != T_INT || Ik(i) < 0 || Ik(i) >= v->n) return false;
    I at = Ik(i);
    releaseValue(i);
    *item = v->t == -T_INT     ? unboxed(kI(v)[at])
            : v->t == -T_FLOAT ? unboxedFloat(kF(v)[at])
                               : boxed(itemAtIndex(v, at));
    return true;
  }

  // The general bracket: first, when given, is the last argument, already evaluated.
  [[gnu::noinline]] Val bracketList(const PlanNode& n, K x, K* first) {
    K argv[MAX_BRACKET_ARGS];
    int32_t count = n.nargs;
    bool missing = false;
    for (int32_t s = count - 1; s >= 0; s--) {
      K z = first && s == count - 1 ? *first : box(argument(arguments[n.args + s].root));
      if (state.unwind.fer1 || (z && stopsStatements() && n.op)) {
        for (int32_t j = s + 1; j < count; j++) release(argv[j]);
        state.unwind.fer1 = 1;
        if (!z) return boxed(nullptr);
        return boxed(finishBracket(x, z, Mode::List));
      }
      if (!z) {
        for (int32_t j = s + 1; j < count; j++) release(argv[j]);
        return boxed(nullptr);
      }
      if (isSeparatorValue(z)) {
        z = nullptr;
        missing = true;
      } else if (!isObject(z)) {
        K d = Kv();
        K code = newK(-T_SYM, 2);
        if (!OOM_CD(0, d, code, KEND)) {
          for (int32_t j = s + 1; j < count; j++) release(argv[j]);
          return boxed(nullptr);
        }
        codeItems(code)[0] = reinterpret_cast<V>(z);
        kVK(d, CODE) = code;
        z = d;
      }
      argv[s] = z;
    }
    if (!missing && !stopsStatements()) {
      K f = n.slot2 ? *n.slot2 : nullptr;
      if (f && f->t == T_FUNC && f->n == KIND_LAMBDA && !kVK(f, CONJ) && kVK(f, PARAMS)->n == count) {
        if (n.selfReference) return callPlain(f, argv, count);
        K held = ci(f);
        Val z = callPlain(held, argv, count);
        cd(held);
        return z;
      }
    }
    K y = newK(0, count);
    if (!y) {
      for (int32_t j = 0; j < count; j++) release(argv[j]);
      return boxed(nullptr);
    }
    for (int32_t j = 0; j < count; j++) kK(y)[j] = argv[j];
    return boxed(finishBracket(x, y, Mode::List, n.slot2));
  }

  // A function body: a single statement, the commonest, without the loop.
  [[gnu::always_inline]] Val body() {
    if (h->statements != 1) return sequence(statementsOf(h), h->statements, 0);
    Val z = node(statementsOf(h)->root);
    if (isSeparatorValue(z.k)) z.k = _n();
    return z;
  }

  // Statements from the first given, left to right: the value of the last one.
  [[gnu::always_inline]] Val sequence(Stmt* st, int32_t count, int32_t from) {
    if (from >= count) return boxed(_n());
    Val z = unboxed(0);
    for (int32_t s = from; s < count; s++) {
      drop(z);
      z = node(st[s].root);
      if (!z.k) return z;
      if (isSeparatorValue(z.k)) z.k = _n();
      if (stopsStatements()) return z;
    }
    return z;
  }

  // :[c;a;b], the commonest control form, as run gives it.
  Val conditional(Stmt* st) {
    Val c = quick(st[0].root);
    if (!c.k) return c;
    if (isSeparatorValue(c.k)) c.k = _n();
    if (stopsStatements()) return c;
    I truth = 0;
    if (!condition(c, &truth)) return boxed(nullptr);
    Val z = node(st[truth ? 1 : 2].root);
    if (isSeparatorValue(z.k)) z.k = _n();
    return z;
  }

  // A condition or count: an integer atom or a one-element integer vector.
  bool condition(Val c, I* value) {
    if (c.k == UNBOXED) { *value = c.i; return true; }
    if (c.k == UNBOXED_FLOAT) { kerr("type"); return false; }
    return conditionValue(c.k, value);
  }

  Val run(Mode mode) { return run(mode, statementsOf(h), h->statements); }
  // The statements st of a unit or control form run as mode says. Its loops are the hottest
  // code there is: it starts on a cache line, or a few bytes more of unrelated code before it
  // move them across line boundaries (a while loop in a function ran a tenth slower so).
  [[gnu::hot, gnu::aligned(64)]] Val run(Mode mode, Stmt* st, int32_t statements) {
    switch (mode) {
      case Mode::Sequence: return sequence(st, statements, 0);
      case Mode::Condition: {
        for (int32_t s = 0; s < statements; s += 2) {
          Val c = statement(st[s]);
          if (!c.k) return boxed(nullptr);
          if (isSeparatorValue(c.k)) c.k = _n();
          if (stopsStatements()) return c;
          if (s + 1 >= statements) return c;
          I truth = 0;
          if (!condition(c, &truth)) return boxed(nullptr);
          if (truth) {
            Val t = statement(st[s + 1]);
            if (isSeparatorValue(t.k)) return boxed(_n());
            return t;
          }
        }
        return boxed(_n());
      }
      case Mode::While:
        for (;;) {
          if (takeInterrupt()) return boxed(kerr("break"));
          I count = 0;
          Val c = quick(st[0].root);
          if (!c.k) return boxed(nullptr);
          if (isSeparatorValue(c.k)) c.k = _n();
          if (stopsStatements()) return c;
          if (!condition(c, &count)) return boxed(nullptr);
          if (!count) return boxed(_n());
          if (statements > 1) {
            Val body = sequence(st, statements, 1);
            if (!body.k || stopsStatements()) return body;
            drop(body);
          }
        }
      default: {
        // if runs its body once on a true condition, do as many times as its count says.
        if (takeInterrupt()) return boxed(kerr("break"));
        I count = 0;
        Val c = statement(st[0]);
        if (!c.k) return boxed(nullptr);
        if (isSeparatorValue(c.k)) c.k = _n();
        if (stopsStatements()) return c;
        if (!condition(c, &count)) return boxed(nullptr);
        I runs = mode == Mode::Do ? count : count ? 1 : 0;
        for (I j = 0; statements > 1 && j < runs; j++) {
          if (takeInterrupt()) return boxed(kerr("break"));
          Val body = sequence(st, statements, 1);
          if (!body.k || stopsStatements()) return body;
          drop(body);
        }
        return boxed(_n());
      }
    }
  }

  // A control form held by a slot of this plan.
  static Val runControl(K x);
  // A plain lambda called with its arguments; its value may stay unboxed.
  static Val callPlain(K f, K* argv, I argc) {
    Val z;
    if (argc == 1 && kVK(f, PARAMS)->n == 1 && isObject(argv[0]) && tryCallOne(f, argv[0], &z)) return z;
    return callFramed(f, argv, argc);
  }
  // callPlain where the one-step call does not apply or was declined: the frame is entered by
  // enterReady, or the full way.
  [[gnu::hot]] static Val callFramed(K f, K* argv, I argc);
  // f, a lambda of one parameter, called with arg, an object, in one step where that can be
  // done: false, with nothing done, where the call goes the full way.
  [[gnu::always_inline]] static bool tryCallOne(K f, K arg, Val* z) {
    // Nothing missing, near a limit or pending. A parameter's slot is empty unless a call of f
    // runs; a value left there otherwise goes the full way, which releases it. With no locals
    // the value of an outer call of f waits in this call rather than on the parked stack; a
    // frame with locals or captured values is entered this way only when f is not running,
    // and its other slots keep their values, as the full way leaves them.
    K frame = kVK(f, CACHE_TREE), unit = kVK(f, CACHE_WD);
    if (!readyToEnter(f, frame, unit)) return false;
    PlanHeader* h = planOf(unit);
    if (!h) [[unlikely]] return false;
    if (h->codeState != CODE_NONE && arg->t == T_INT && integerCall(f, h, &Ik(arg), 1, z)) {
      releaseValue(arg);
      return true;
    }
    K* slot = EVP(kK(frame)[0]);
    K outer = *slot;
    if (outer && frame->n != 1) return false;
    if (outer && !h->heldCalls && !isRunning(f)) [[unlikely]] return false;
    *z = callOne(f, h, slot, outer, arg);
    return true;
  }
  // f called with the integers args as its body's integer code runs it, where it can: false,
  // with nothing done, where the call goes the executor's way.
  [[gnu::noinline]] static bool integerCall(K f, PlanHeader* h, const I* args, I argc, Val* z) {
    // The outermost evaluation ends as the executor ends it; a pending list return sends the
    // calls in the body another way.
    if (exDepth == 0 || state.unwind.fer1) return false;
    if (h->codeState == CODE_UNTRIED && !makeIntegerCode(f, h)) return false;
    if (h->codeParams != argc) return false;
    // Calls nest in it only as far as they could be entered in one step, its own copies included.
    I budget = std::min({MAX_BODIES - state.calls.stk1, (MAX_NESTED_CALLS - state.calls.stk) / 2,
                         MAX_COPY_DEPTH - 1 - depthOf(f)});
    cS verb = state.where.fnc;
    I applied = state.where.fnci;
    I value;
    CodeRun run = runIntegerCode(h, args, budget, &value);
    if (run != CodeRun::Done) {
      // Run again the full way: the trail of verbs applied is what it was.
      state.where.fnc = verb;
      state.where.fnci = applied;
      if (run == CodeRun::Refused || ++h->codeGivenBack >= 8) h->codeState = CODE_NONE;
      return false;
    }
    *z = unboxed(value);
    return true;
  }
  // The call tryCallOne enters: slot is f's parameter, outer what it held.
  [[gnu::always_inline]] static Val callOne(K f, PlanHeader* h, K* slot, K outer, K arg);
  // The value of a body whose call is left, a return taken, a lambda given its argument.
  [[gnu::always_inline]] static Val finishCall(K f, Val z, bool firstInteger, I firstValue, K kept, K first);
};

// The arguments' references are taken over: they are released here or by the call.
Val Runner::callFramed(K f, K* argv, I argc) {
  if (argc > 1 && argc <= MAX_CODE_ARGS) {
    // Several integers: the integer code where the body has one (one argument tried it already).
    I args[MAX_CODE_ARGS];
    I j = 0;
    while (j < argc && isObject(argv[j]) && argv[j]->t == T_INT) {
      args[j] = Ik(argv[j]);
      j++;
    }
    K frame = kVK(f, CACHE_TREE), unit = kVK(f, CACHE_WD);
    PlanHeader* h = j == argc && readyToEnter(f, frame, unit) ? planOf(unit) : nullptr;
    Val z;
    if (h && h->codeState != CODE_NONE && integerCall(f, h, args, argc, &z)) {
      for (I i = 0; i < argc; i++) releaseValue(argv[i]);
      return z;
    }
  }
  I parked;
  // The first argument as it came, for a lambda returned by the call; the body may reassign
  // the parameter that now holds the only reference.
  K first = argc ? argv[0] : nullptr;
  bool firstInteger = isObject(first) && first->t == T_INT;
  I firstValue = firstInteger ? Ik(first) : 0;
  K kept = isObject(first) && !firstInteger ? ci(first) : nullptr;
  K body = enterReady(f, argv, argc, &parked);
  if (!body) body = enterPlain(f, argv, argc, &parked);  // the full way
  if (!body) {
    release(kept);
    return boxed(nullptr);
  }
  Val z = boxed(nullptr);
  {
    state.calls.stk1++;
    exDepth++;
    PlanHeader* h = planOf(body);
    if (h) {
      Runner r{h, nodesOf(h), argumentsOf(h)};
      z = r.body();
    }
    exDepth--;
    if (exDepth == 0) z = boxed(endOutermost(box(z)));
    state.calls.stk1--;
    z = finishCall(f, z, firstInteger, firstValue, kept, first);
  }
  leaveCall(f, parked);
  release(kept);
  return z;
}

inline Val Runner::finishCall(K f, Val z, bool firstInteger, I firstValue, K kept, K first) {
  if (isUnboxed(z)) {
    if (state.unwind.fer == Unwind::Return) { state.unwind.fer = Unwind::None; state.unwind.fer1 = 0; }
    return z;
  }
  if (isSeparatorValue(z.k)) z.k = _n();
  K returned = z.k;
  bool lambda = isObject(returned) && returned->t == T_FUNC && returned->n == KIND_LAMBDA;
  K original = !lambda ? nullptr : firstInteger ? newInteger(firstValue) : kept ? ci(kept) : first;
  z.k = finishBody(f, returned, original);
  if (lambda && original != first) release(original);
  return z;
}

// outer is what f's one slot held: the parameter of a call of f that still runs, or nothing.
inline Val Runner::callOne(K f, PlanHeader* h, K* slot, K outer, K arg) {
  // The argument as it came, for a lambda returned by the call; the body may reassign the
  // parameter that now holds the only reference.
  bool firstInteger = arg->t == T_INT;
  I firstValue = firstInteger ? Ik(arg) : 0;
  K kept = firstInteger ? nullptr : ci(arg);
  pushRunningFunction(f);
  state.calls.stk++;
  *slot = arg;
  state.calls.stk1++;
  exDepth++;
  h->heldCalls++;
  Runner r{h, nodesOf(h), argumentsOf(h)};
  Val z = r.body();
  h->heldCalls--;
  exDepth--;
  if (exDepth == 0) z = boxed(endOutermost(box(z)));
  state.calls.stk1--;
  z = finishCall(f, z, firstInteger, firstValue, kept, arg);
  K value = *slot;
  *slot = outer;
  releaseValue(value);
  popRunningFunction(f);
  state.calls.stk--;
  release(kept);
  return z;
}

Val Runner::runControl(K x) {
  PlanHeader* h = planOf(x);
  if (!h) return boxed(nullptr);
  Runner r{h, nodesOf(h), argumentsOf(h)};
  return r.run(static_cast<Mode>(x->n));
}

}  // namespace

static K runUnit(K x, Mode mode) {
  if (mode == Mode::Sequence || mode >= Mode::Condition) {
    PlanHeader* h = planOf(x);
    if (!h) return nullptr;
    Runner r{h, nodesOf(h), argumentsOf(h)};
    return box(r.run(mode));
  }
  generalRuns++;
  return ex0(codeItems(kVK(x, CODE)), mode, nullptr);
}

bool callInOneStep(K f, K x, K* z) {
  if (!isObject(x) || f->t != T_FUNC || f->n != KIND_LAMBDA || kVK(f, CONJ) || kVK(f, PARAMS)->n != 1) return false;
  K arg = ci(x);
  Val v;
  if (!Runner::tryCallOne(f, arg, &v)) {
    cd(arg);
    return false;
  }
  *z = box(v);
  return true;
}

K exBody(K unit) {
  exDepth++;
  PlanHeader* h = planOf(unit);
  K z = nullptr;
  if (h) {
    Runner r{h, nodesOf(h), argumentsOf(h)};
    z = box(r.body());
  }
  exDepth--;
  if (exDepth == 0) z = endOutermost(z);
  if (isSeparatorValue(z)) z = _n();
  return z;
}

}  // namespace w
