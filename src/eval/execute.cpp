// The executor: statements of a unit left to right, each statement right to left; the modes
// for lists, bracket arguments and control forms; assignment; derived-verb formation.
#include "eval/execute.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "parse/recur.h"
#include "core/clone.h"
#include "core/interrupt.h"
#include "eval/apply.h"
#include "eval/index.h"
#include "eval/primitives.h"
#include "eval/tree.h"
#include "io/textfile.h"
#include "parse/compile.h"
#include "sys/kdef.h"
#include "verbs/shape.h"
#include "verbs/verbs.h"

namespace w {

I fam = 1;
I fCheck = 0;
I fTrap = 0;
__thread I fLine = 0;
void (*functionErrorHook)(K* frame, K func) = nullptr;
__thread I frg = 0, stk = 0, stk1 = 0, prj = 0, prj2 = 0, encp = 0, fsf = 0, fom = 0;
__thread K prnt = nullptr, grnt = nullptr, encf = nullptr, cls = nullptr;
cS fnc = nullptr;
I fnci = 0;
V fncp[128];

static __thread I exDepth = 0;  // nesting of ex: the state resets when the outermost ends

extern cS fBreak;

// A value that is a table row travels as its index; only real objects are counted.
static inline bool isObject(K x) { return x && !isRow(x); }
static inline void release(K x) { if (isObject(x)) cd(x); }
static inline K separatorValue() { return reinterpret_cast<K>(item(DT_END_OFFSET)); }
static inline bool isSeparatorValue(K x) { return reinterpret_cast<V>(x) == item(DT_END_OFFSET); }
static inline bool unwinding() { return fer > 0 && !fCheck; }
static inline bool isSlot(V p) { return p && !isRow(p); }
static inline K slotValue(V p) { return *static_cast<K*>(p); }

static K ex0(V* v, I r, K k);
static K ex1(V* w, K k, I* i, I n, I f);

static void clearEnclosing() {
  encp = 0;
  if (encf) { cd(encf); encf = nullptr; }
  if (grnt) { cd(grnt); grnt = nullptr; }
}

K ex(K a) {
  if (!a) return nullptr;
  if (a->t != T_FUNC) fam = 1;
  bool decides = fLine;
  fLine = 0;
  if (decides && a->t == T_FUNC && a->n == 0) {
    V* items = codeItems(kVK(a, CODE));
    I count = 0;
    while (items[count]) count++;
    fam = !(count > 1 && items[1] == offsetColon && (count < 3 || items[2] != offset3m));
    for (I i = 3; i < count; i++)
      if (bk(items[i])) fam = 1;
  }
  exDepth++;
  K z = ex_(&a, 0);
  exDepth--;
  cd(a);
  if (exDepth == 0) {
    releaseDeferred();
    if (fer == 1) { fer1 = 0; fer = 0; }
    fsf = prj2 = prj = stk1 = stk = 0;
    if (prnt) { cd(prnt); prnt = nullptr; }
    // A loaded value's file was cut short under it: its lost pages read as zeros, so the
    // result cannot be trusted.
    if (takeFileFault()) {
      cd(z);
      z = kerr("file");
    }
  }
  if (isSeparatorValue(z)) z = _n();
  return z;
}

K X(cS s) {
  kerr("(nil)");
  fnci = 0;
  S rewritten = recur(s);
  cS text = rewritten ? rewritten : s;
  K z = ex(wd(text, static_cast<int>(std::strlen(text))));
  std::free(rewritten);
  return z;
}

K KX(K x) {
  if (!x || x->t != -3) return X(x && x->t == 3 ? kC(x) : "");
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

K ex_(V a, I r) {
  K x = slotValue(a);
  if (!x || x->t != T_FUNC || (x->n >= 1 && x->n <= 3)) return x ? ci(x) : nullptr;
  I mode = x->n > 3 ? x->n : r;
  K conj = kVK(x, CONJ);
  K y = nullptr;
  if (conj) {
    V* bracket = codeItems(kVK(conj, CODE));
    if (bracket[0] == offsetColon && isSlot(bracket[1])) fer = 1;
    y = ex_(&kVK(x, CONJ), 2);
    if (!y) return nullptr;
    if (y->t == T_LIST && y->n == 0) { cd(y); y = _n(); }
    if (unwinding()) return y;
  }
  K z = ex0(codeItems(kVK(x, CODE)), mode, nullptr);
  if (!conj) return z;
  if (!z) { cd(y); return nullptr; }
  K f = z;
  if (valence(&f) == 0 && y->t == T_LIST)
    for (I i = 0; i < y->n; i++)
      if (!kK(y)[i]) kK(y)[i] = _n();
  K result;
  if (isObject(f) && f->t == T_FUNC && f->n == 1) {
    V* fi = codeItems(kVK(f, CODE));
    I count = 0;
    while (fi[count]) count++;
    bool adverbLast = count > 0 && adverbClass(fi[count - 1]);
    I args = y->t == T_LIST ? y->n : 1;
    if (adverbLast && (valence(&f) >= args || (args == 1 && y->t > 0))) {
      if (y->t == T_LIST && y->n == 1 && !prj2) {
        K widened = newK(0, 2);
        if (!widened) { release(f); cd(y); return nullptr; }
        kK(widened)[0] = ci(kK(y)[0]);
        cd(y);
        y = widened;
      }
      prj2 = 1;
      if (y->t == T_LIST)
        for (I i = 0; i < y->n; i++)
          if (!kK(y)[i]) prj = 1;
      result = prj ? vf_ex(&f, y) : bv_ex(&fi[count - 1], y);
      release(f);
      cd(y);
      return result;
    }
  }
  if (encf) {
    K g = ci(encf);
    result = vf_ex(&g, y);
    cd(g);
  } else {
    result = vf_ex(&f, y);
  }
  release(f);
  cd(y);
  return result;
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

static bool isIntegerCondition(K x) { return x && (x->t == T_INT || (x->t == -1 && x->n == 1)); }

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
    frg++;
    z = ex1(v + starts[s], k, &position, n - starts[s], 1);
    if (--frg == 0) clearEnclosing();
    if (!z) return nullptr;
    if (isSeparatorValue(z)) z = _n();
    if (unwinding()) return z;
  }
  return z;
}

static K ex0(V* v, I r, K k) {
  Starts starts(v);
  I n = starts.items();
  switch (r) {
    case 0: return runSequence(v, n, starts, 0, k);
    case 4: {
      for (size_t s = 0; s < starts.size(); s += 2) {
        I position = 0;
        K c = ex1(v + starts[s], k, &position, n - starts[s], 1);
        if (!c) return nullptr;
        if (isSeparatorValue(c)) c = _n();
        if (unwinding()) return c;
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
    case 5: case 6: case 7: {
      // if, while and do: the first statement is the condition or count, the rest the body.
      bool hasBody = starts.size() > 1;
      for (;;) {
        if (takeInterrupt()) return kerr("break");
        I position = 0, count = 0;
        K c = ex1(v, k, &position, n, 1);
        if (!c) return nullptr;
        if (isSeparatorValue(c)) c = _n();
        if (unwinding()) return c;
        if (!conditionValue(c, &count)) return nullptr;
        I runs = r == 7 ? count : count ? 1 : 0;
        for (I j = 0; hasBody && j < runs; j++) {
          if (takeInterrupt()) return kerr("break");
          K body = runSequence(v, n, starts, 1, k);
          if (!body || unwinding()) return body;
          release(body);
        }
        if (r != 6 || !count) return _n();
      }
    }
    default: {
      if (n == 0) return newK(0, 0);
      I count = static_cast<I>(starts.size());
      K list = newK(0, count);
      if (!list) return nullptr;
      for (I s = count - 1; s >= 0; s--) {
        V* w = v + starts[static_cast<size_t>(s)];
        if (w[0] == offsetColon && isSlot(w[1])) fer = 1;
        I position = 0;
        K z = ex1(w, k, &position, n - starts[static_cast<size_t>(s)], 1);
        if (fer1) { cd(list); fer1 = 1; return z; }
        if (!z) { cd(list); return nullptr; }
        if (unwinding() && (v[0] == offsetColon || (n > 2 && bk(v[2])))) {
          cd(list);
          fer1 = 1;
          return z;
        }
        if (isSeparatorValue(z)) z = r == 2 ? nullptr : _n();
        else if (!isObject(z)) {
          // A bare primitive as a list item becomes a derived verb holding it.
          K d = Kv();
          K code = newK(-4, 2);
          if (!OOM_CD(0, d, code, KEND)) { cd(list); return nullptr; }
          codeItems(code)[0] = reinterpret_cast<V>(z);
          kVK(d, CODE) = code;
          z = d;
        }
        kK(list)[s] = z;
      }
      if (r == 1) return collapse(list);
      return list;
    }
  }
}

// A derived verb over the statement's items; nouns are evaluated now, right to left, and kept
// as anonymous entries of the verb's own LOCALS.
static K formDerived(V* w, I count) {
  K d = Kv();
  if (!d) return nullptr;
  K code = newK(-4, count + 1);
  if (!code) { cd(d); return nullptr; }
  kVK(d, CODE) = code;
  V* items = codeItems(code);
  for (I j = count - 1; j >= 0; j--) {
    if (isRow(w[j])) { items[j] = w[j]; continue; }
    K value = ex_(w[j], 1);
    if (!value) { cd(d); return nullptr; }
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
      if (fBreak[0] == 's') { fer = 1; return ex1(w + 1, k, i, n - 1, f); }
    } else if (row(w[0]) == offsetEach && isSlot(w[1])) {
      K x = slotValue(w[1]);
      return x && (x->t == 3 || x->t == -3) ? ci(x) : _n();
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
    K code = newK(-4, rest + 1);
    if (!OOM_CD(0, unit, code, KEND)) return nullptr;
    unit->n = 0;
    kVK(unit, CODE) = code;
    std::memcpy(codeItems(code), w + 1, static_cast<size_t>(rest) * sizeof(V));
    codeItems(code)[rest] = nullptr;
    K z = ex_(&unit, 0);
    cd(unit);
    if (z) fer = 1;
    return z;
  }
  // A lone text-defined reserved verb on a top-level line shows as its definition.
  if (fll > 0 && end == 1 && isRow(w[0]) && kdefClass(row(w[0]))) return kdef(row(w[0]));
  return formDerived(w, end);
}

// The value of a slot item, evaluated in list mode. A function literal met while another
// function runs is made to see that function's variables.
static K itemValue(V e) {
  K x = ex_(e, 1);
  if (!x || x->t != T_FUNC || x->n != 3 || kVK(x, LOCALS)->n) return x;
  K* slot = static_cast<K*>(e);
  if (slot == &KTREE || slot == &NIL || Sk(slot[-1]) != LS) return x;  // only literals
  K outer = runningFunction();
  if (!outer) return x;
  K closure = closeOver(x, outer);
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
  if (unwinding() && !errorClear()) return right;
  K left = itemValue(w[0]);
  if (!left || (unwinding() && !errorClear())) { release(right); return left; }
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

static K assign(V* v, K k) {
  bool modified = v[1] != offsetColon;
  V modifier = modified ? v[1] : offsetColon;
  if (adverbClass(modifier)) return kerr("syntax");
  V targetItem = v[0];
  K index = nullptr;
  K holder = slotValue(targetItem);
  if (holder && holder->t == T_FUNC && holder->n == 0 && kVK(holder, CONJ)) {
    index = ex_(&kVK(holder, CONJ), 2);
    if (!index) return nullptr;
    targetItem = codeItems(kVK(holder, CODE))[0];
    K* target = static_cast<K*>(targetItem);
    if (index->t == T_LIST && index->n == 0 && *target && (*target)->t == T_DICT) {
      cd(index);
      K keys = enumerate(*target);
      index = keys ? enlist(keys) : nullptr;
      release(keys);
      if (!index) return nullptr;
    }
  } else {
    // The empty path is never changed, so one shared object serves every whole assignment.
    static K emptyPath = nullptr;
    if (!emptyPath && !(emptyPath = newK(0, 0))) return nullptr;
    index = ci(emptyPath);
    if (!index) return nullptr;
  }
  if (!isSlot(targetItem) || targetItem == static_cast<V>(&NIL)) { cd(index); return kerr("value"); }
  K* target = static_cast<K*>(targetItem);
  I colonAt = modified ? 2 : 1;
  K y = nullptr;
  if (!(modified && sva(modifier) == 1)) {
    I position = 0;
    y = !modified && joinsOntoItself(v + colonAt + 1, targetItem) && index->t == T_LIST && !index->n
            ? joinOnto(v + colonAt + 1, k, target)
            : ex1(v + colonAt + 1, k, &position, 0, 0);
    if (isSeparatorValue(y)) y = nullptr;
    if (fer > 0) { release(y); cd(index); return fer == 2 && !y ? nullptr : _n(); }
  }
  K t = *target;
  bool whole = index->t == T_LIST && index->n == 0;
  if (modified && whole && t && t->t != T_DICT) {
    // The whole value changed by a verb (s+:1): the verb makes a new value from the old one,
    // except that x,:y grows x where it stands when nothing else holds it.
    if (modifier == offsetJoin && y) {
      I done = appendInPlace(target, y);
      if (done) {
        release(y);
        cd(index);
        return done > 0 ? ci(*target) : nullptr;
      }
    }
    K value;
    if (isRow(modifier) && y && sva(modifier) == 2) {
      value = callDyadic(modifier, t, y);
      release(y);
    } else {
      K args = newK(0, y ? 2 : 1);
      if (!args) { release(y); cd(index); return nullptr; }
      kK(args)[0] = ci(t);
      if (y) kK(args)[1] = y;
      value = vf_ex(modifier, args);
      cd(args);
    }
    cd(index);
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
      if (!copy) { cd(index); return nullptr; }
      y = copy;
    }
    cd(index);
    if ((t && t->t == T_DICT) || (y && y->t == T_DICT)) treeChanged();
    if (t) cd(t);
    *target = y ? y : _n();
    return ci(*target);
  }
  // A shared target needs no copy here: the amend copies, level by level, just the path it
  // changes.
  if (cirRef(t, y)) {
    K copy = kclone(y);
    release(y);
    if (!copy) { cd(index); return nullptr; }
    y = copy;
  }
  K verb = Kv();
  K code = newK(-4, 2);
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

K ex2(V* v, K k) {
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
    if (fer == 2 && !fCheck) { release(z); return nullptr; }
    return z;
  }
  if (!isRow(e0) && (v[1] == offsetColon || (isRow(v[1]) && v[2] == offsetColon))) return assign(v, k);
  if (isRow(e0) && VA(e0)) {
    I adverbs = adverbRun(v, 1);
    V* rest = v + 1 + adverbs;
    K right = (!*rest || bk(*rest)) ? pendingArgument(k) : ex2(rest, k);
    if (!right) return nullptr;
    if (unwinding() && !errorClear()) { release(right); return nullptr; }
    // A reversed intermediate result that nothing else holds is reversed where it is.
    static const V reverseItem = item(DT_OFFSET(reverse));
    if (!adverbs && e0 == reverseItem && isObject(right) && rc(right) == 1 && right->t <= 0 &&
        right->t >= -4)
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
    K right = (!*rest || bk(*rest)) ? pendingArgument(k) : ex2(rest, k);
    if (!right) return nullptr;
    if (unwinding() && !errorClear()) return right;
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
    K right = (!*rest || bk(*rest)) ? pendingArgument(k) : ex2(rest, k);
    if (!right) return nullptr;
    if (unwinding() && !errorClear()) return right;
    // A verb that is a slot is evaluated first; the verb and its adverbs are then copied so
    // that the value can stand in the verb's place.
    K operand = nullptr;
    if (!isRow(e1)) {
      operand = itemValue(e1);
      if (!operand) { release(right); return nullptr; }
    }
    OperandCopy verb(v + 1, 1 + adverbs, operand ? &operand : nullptr);
    K left = itemValue(e0);
    if (!left || (unwinding() && !errorClear())) { release(operand); release(right); return left; }
    K z;
    V* p = verb.last();
    if (*p == offsetDot && isObject(left) && left->t == T_FUNC && left->n == 1 &&
        codeItems(kVK(left, CODE))[0] && codeItems(kVK(left, CODE))[1] == item(offsetEach)) {
      z = bv_ex(p, right);
    } else {
      z = dv_ex(left, p, right);
    }
    release(operand);
    release(left);
    release(right);
    return z;
  }
  K right = ex2(v + 1, k);
  if (!right) return nullptr;
  if (unwinding() && !errorClear()) return right;
  K operand = itemValue(e0);
  if (!operand) { release(right); return nullptr; }
  V slot = &operand;
  K z = dv_ex(nullptr, reinterpret_cast<V*>(&slot), right);
  release(operand);
  release(right);
  return z;
}

}  // namespace w
