// The general path: statements of a unit left to right, each statement right to left; the
// modes for lists, bracket arguments and control forms; derived-verb formation. The plan
// (machine.cpp) runs what it takes itself and hands the rest here.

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
#include "eval/execute_parts.h"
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

__thread K atomCache[ATOM_CACHE];
__thread int atomCached = 0;

// Counted by the general path's runs, under the execution lock (see execute.h).
PROCESS uint64_t generalRuns = 0;

// The outermost evaluation on this thread has ended with z: its state is reset, and the atoms
// kept for reuse go back, so that an evaluation leaves the memory in use as it found it.
K endOutermost(K z) {
  releaseDeferred();
  state.unwind.returnedAtTop = state.unwind.leaving == Unwind::Return;
  if (state.unwind.leaving == Unwind::Return) {
    state.unwind.leavingList = 0;
    state.unwind.leaving = Unwind::None;
  }
  state.calls.widened = state.calls.projecting = state.calls.bodyDepth = state.calls.callDepth = 0;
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
K runLine(K a) {
  if (!a) return nullptr;
  if (a->t != T_FUNC) state.display.showValue = 1;
  bool decides = state.display.lineDecides;
  state.display.lineDecides = 0;
  if (decides && a->t == T_FUNC && a->n == KIND_UNIT) {
    V* items = UnitView(a).items();
    I count = 0;
    while (items[count]) count++;
    state.display.showValue =
        !(count > 1 && items[1] == offsetColon && (count < 3 || items[2] != offset3m));
    for (I i = 3; i < count; i++)
      if (Item{items[i]}.isSeparator()) state.display.showValue = 1;
  }
  K z;
  {
    // The depth comes back on every exit, a throw included; the outermost runLine is the boundary
    // where running out of memory in a standard container becomes "wsfull".
    struct Depth {
      I outer = state.calls.runDepth++;
      ~Depth() { state.calls.runDepth = outer; }
    } depth;
    z = depth.outer == 0 ? guardMemory([&] { return evaluateSlot(&a, Mode::Sequence); })
                         : evaluateSlot(&a, Mode::Sequence);
  }
  cd(a);
  if (state.calls.runDepth == 0) z = endOutermost(z);
  if (isSeparatorValue(z)) z = _n();
  return z;
}

K X(cS s) {
  clearError();
  state.where.appliedCount = 0;
  S rewritten = nullptr;
  K unit = guardMemory([&] {
    rewritten = recur(s);
    cS text = rewritten ? rewritten : s;
    return wd(text, static_cast<int>(std::strlen(text)));
  });
  std::free(rewritten);
  return runLine(unit);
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

// The bracket arguments y are evaluated: the unit x gives the value to apply them to.
static K applyBracket(K z, K y) {
  if (!z) {
    cd(y);
    return nullptr;
  }
  K f = z;
  if (valence(&f) == 0 && y->t == T_LIST)
    for (I i = 0; i < y->n; i++)
      if (!kK(y)[i]) kK(y)[i] = _n();
  K result;
  // A derived verb ending in an adverb takes bracket arguments as its own; a projection of one
  // has them filled in its open places, as any projection.
  if (isObject(f) && f->t == T_FUNC && f->n == KIND_DERIVED && !DerivedView(f).boundArguments()) {
    V* fi = DerivedView(f).items();
    I count = 0;
    while (fi[count]) count++;
    bool adverbLast = count > 0 && Item{fi[count - 1]}.isAdverb();
    I args = y->t == T_LIST ? y->n : 1;
    if (adverbLast && (valence(&f) >= args || (args == 1 && y->t > 0))) {
      if (y->t == T_LIST && y->n == 1 && !state.calls.widened) {
        K widened = newK(0, 2);
        if (!widened) {
          release(f);
          cd(y);
          return nullptr;
        }
        kK(widened)[0] = ci(kK(y)[0]);
        cd(y);
        y = widened;
      }
      state.calls.widened = 1;
      if (y->t == T_LIST)
        for (I i = 0; i < y->n; i++)
          if (!kK(y)[i]) state.calls.projecting = 1;
      result = state.calls.projecting ? applyToArguments(&f, y) : applyBracketed(&fi[count - 1], y);
      release(f);
      cd(y);
      return result;
    }
  }
  result = applyToArguments(&f, y);
  release(f);
  cd(y);
  return result;
}

// A statement's value as an object: an empty statement is nil, and a bare primitive becomes a
// derived verb holding it. Consumes y.
K asObject(K y) {
  if (isObject(y)) return y;
  K d = isSeparatorValue(y) ? _n() : Kv();
  if (d && d->t == T_FUNC) {
    K code = newK(-T_SYM, 2);
    if (!OOM_CD(0, d, code, KEND)) return nullptr;
    codeItems(code)[0] = reinterpret_cast<V>(y);
    DerivedView(d).code() = code;
  }
  return d;
}

// The rest of a bracket application once its argument list y is made (y consumed). known,
// when given, is the slot of the variable the brackets apply: a value there (a noun or a
// function, never code) is what the unit x would give.
K finishBracket(K x, K y, Mode mode, K* known) {
  // The brackets held a bare primitive (f[:]): it is passed as a derived verb holding it.
  y = asObject(y);
  if (!y) return nullptr;
  if (y->t == T_LIST && y->n == 0) {
    cd(y);
    y = _n();
  }
  if (stopsStatements()) {
    // A return left the brackets: the argument list is handed on as a value, where a missing
    // argument is nil, since every item of a value is an object.
    if (y->t == T_LIST)
      for (I i = 0; i < y->n; i++)
        if (!kK(y)[i]) kK(y)[i] = _n();
    return y;
  }
  K v = known ? *known : nullptr;
  K f = v && (v->t != T_FUNC || (v->n >= KIND_DERIVED && v->n <= KIND_LAMBDA)) ? ci(v)
                                                                               : runUnit(x, mode);
  return applyBracket(f, y);
}

K evaluateSlot(V a, Mode r) {
  K x = slotValue(a);
  if (!x || x->t != T_FUNC || (x->n >= KIND_DERIVED && x->n <= KIND_LAMBDA))
    return x ? ci(x) : nullptr;
  Mode mode = x->n > KIND_LAMBDA ? static_cast<Mode>(x->n) : r;
  K& arguments = UnitView(x).bracketArguments();
  if (!arguments) return runUnit(x, mode);
  V* bracket = UnitView(arguments).items();
  if (bracket[0] == offsetColon && isSlot(bracket[1])) state.unwind.leaving = Unwind::Return;
  K y = evaluateSlot(&arguments, Mode::Arguments);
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
      if (Item{v[i]}.isSeparator()) push(i + 1);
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

static bool isIntegerCondition(K x) {
  return x && (x->t == T_INT || (x->t == -T_INT && x->n == 1));
}

// A condition or count: delisted, it must be an integer atom or a one-element integer vector.
bool conditionValue(K c, I* value) {
  c = delist(c);
  if (!isIntegerCondition(c)) {
    release(c);
    kerr("type");
    return false;
  }
  *value = *kI(c);
  cd(c);
  return true;
}

static K runSequence(V* v, I n, const Starts& starts, size_t from, K k) {
  K z = _n();
  for (size_t s = from; s < starts.size(); s++) {
    release(z);
    I position = 0;
    z = runStatement(v + starts[s], k, &position, n - starts[s], 1);
    if (!z) return nullptr;
    if (isSeparatorValue(z)) z = _n();
    if (stopsStatements()) return z;
  }
  return z;
}

K runStatements(V* v, Mode r, K k) {
  Starts starts(v);
  I n = starts.items();
  switch (r) {
    case Mode::Sequence: return runSequence(v, n, starts, 0, k);
    case Mode::Condition: {
      for (size_t s = 0; s < starts.size(); s += 2) {
        I position = 0;
        K c = runStatement(v + starts[s], k, &position, n - starts[s], 1);
        if (!c) return nullptr;
        if (isSeparatorValue(c)) c = _n();
        if (stopsStatements()) return c;
        if (s + 1 >= starts.size()) return c;
        I truth = 0;
        if (!conditionValue(c, &truth)) return nullptr;
        if (truth) {
          K t = runStatement(v + starts[s + 1], k, &position, n - starts[s + 1], 1);
          if (isSeparatorValue(t)) t = _n();
          return t;
        }
      }
      return _n();
    }
    case Mode::If:
    case Mode::While:
    case Mode::Do: {
      // if, while and do: the first statement is the condition or count, the rest the body.
      bool hasBody = starts.size() > 1;
      for (;;) {
        if (takeInterrupt()) return kerr("break");
        I position = 0, count = 0;
        K c = runStatement(v, k, &position, n, 1);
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
      bool stops = stopsAtReturn(v);
      for (I s = count - 1; s >= 0; s--) {
        V* w = v + starts[static_cast<size_t>(s)];
        if (w[0] == offsetColon && isSlot(w[1])) state.unwind.leaving = Unwind::Return;
        I position = 0;
        K z = runStatement(w, k, &position, n - starts[static_cast<size_t>(s)], 1);
        K out;
        if (!placeItem(list, s, z, stops, r, &out)) return out;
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
  if (!code) {
    cd(d);
    return nullptr;
  }
  DerivedView verb(d);
  verb.code() = code;
  V* items = codeItems(code);
  for (I j = count - 1; j >= 0; j--) {
    if (isRow(w[j])) {
      items[j] = w[j];
      continue;
    }
    K value = evaluateSlot(w[j], Mode::List);
    if (!value) {
      cd(d);
      return nullptr;
    }
    if (!isRow(value) && value->t == T_DICT && (value->_c & NAMED_DICTIONARY)) {
      // A directory is captured as a copy: the verb may be stored inside that very directory.
      K copy = kclone(value);
      cd(value);
      if (!copy) {
        cd(d);
        return nullptr;
      }
      value = copy;
    }
    K e = newE(LS, value);
    if (!e || !kap(&verb.captured(), &e)) {
      cd(e);
      cd(d);
      return nullptr;
    }
    cd(e);
    K locals = verb.captured();
    items[j] = EVP(DI(locals, locals->n - 1));
  }
  items[count] = nullptr;
  return d;
}

K runStatement(V* w, K k, I* i, I n, I f) {
  // A leading adverb: the trace form, or a quoted text.
  if (isRow(w[0]) && row(w[0]) >= DT_ADVERB_OFFSET && row(w[0]) < DT_VERB_OFFSET && w[1] &&
      w[1] != item(offsetScan)) {
    if (row(w[0]) == offsetScan) {
      if (fBreak[0] == 'n' || fBreak[0] == 't') return runStatement(w + 1, k, i, n - 1, f);
      if (fBreak[0] == 's') {
        state.unwind.leaving = Unwind::Return;
        return runStatement(w + 1, k, i, n - 1, f);
      }
    } else if (row(w[0]) == offsetEach && isSlot(w[1])) {
      K x = slotValue(w[1]);
      return x && (x->t == T_CHAR || x->t == -T_CHAR) ? ci(x) : _n();
    } else {
      return kerr("nyi");
    }
  }
  I count = 0;
  while (!Item{w[count]}.endsStatement()) {
    count++;
    if (w[count - 1] == offsetColon) break;
  }
  I end = count;
  while (!Item{w[end]}.endsStatement()) end++;
  *i = end;
  if (count == 0) return separatorValue();
  V last = w[count - 1];
  if (!Item{last}.isVerbOrAdverb() || (count > 1 && last == offsetColon))
    return evaluateRightToLeft(w, k);
  if (w[0] == offsetColon && isSlot(w[1])) {
    // A return: the rest of the statement runs as a unit of its own.
    I rest = end - 1;
    K unit = Kv();
    K code = newK(-T_SYM, rest + 1);
    if (!OOM_CD(0, unit, code, KEND)) return nullptr;
    unit->n = KIND_UNIT;
    UnitView(unit).code() = code;
    std::memcpy(codeItems(code), w + 1, static_cast<size_t>(rest) * sizeof(V));
    codeItems(code)[rest] = nullptr;
    K z = evaluateSlot(&unit, Mode::Sequence);
    cd(unit);
    if (z) state.unwind.leaving = Unwind::Return;
    return z;
  }
  // A lone text-defined reserved verb on a top-level line shows as its definition.
  if (state.compile.lineLength > 0 && end == 1 && isRow(w[0]) && kdefClass(row(w[0])) &&
      reservedDefinition)
    return reservedDefinition(row(w[0]));
  return formDerived(w, end);
}

K closeLiteral(V e, K x) {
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
  if (!Item{e}.isVerbOrAdverb()) return reinterpret_cast<K>(e);
  V one[2] = {e, nullptr};
  return formDerived(one, 1);
}

I adverbRun(V* v, I from) {
  I j = from;
  while (Item{v[j]}.isAdverb()) j++;
  return j - from;
}

// The part of a statement from v ends in a verb and nothing is pending to apply it to (the
// statement was split at a colon that assigns nothing): like a whole statement ending so, it
// forms a derived verb.
static K endsInVerb(V* v) {
  I n = 0;
  while (!Item{v[n]}.endsStatement()) n++;
  return formDerived(v, n);
}

static K pendingArgument(K k) {
  if (!k) return separatorValue();
  if (k->t == T_LIST && k->n == 1) return ci(kK(k)[0]);
  return ci(k);
}

K evaluateRightToLeft(V* v, K k) {
  if (stackLow()) return kerr("stack");
  V e0 = v[0];
  bool one = Item{v[1]}.endsStatement();
  if (one) {
    if (k && Item{e0}.arity()) return applyToArguments(e0, k);
    if (k && !isRow(e0)) {
      K right = ci(k);
      K z = applyDerived(nullptr, &v[0], right);
      cd(right);
      return z;
    }
    K z = evaluateItem(e0);
    if (!v[1]) return z;
    if (state.unwind.leaving == Unwind::Error && !state.display.suspensionDepth) {
      release(z);
      return nullptr;
    }
    return z;
  }
  if (!isRow(e0) && (v[1] == offsetColon || (isRow(v[1]) && v[2] == offsetColon)))
    return assign(v, k);
  if (Item{e0}.isVerbOrAdverb()) {
    I adverbs = adverbRun(v, 1);
    V* rest = v + 1 + adverbs;
    if (!k && Item{*rest}.endsStatement()) return endsInVerb(v);
    K right = Item{*rest}.endsStatement() ? pendingArgument(k) : evaluateRightToLeft(rest, k);
    if (!right) return nullptr;
    if (stopsStatements() && !errorClear()) {
      release(right);
      return nullptr;
    }
    // A reversed intermediate result that nothing else holds is reversed where it is.
    if (!adverbs && e0 == item(rowReverse) && isObject(right) && rc(right) == 1 && right->t <= 0 &&
        right->t >= -T_SYM)
      return reverseInPlace(right);
    K z = applyDerived(nullptr, &v[adverbs], right);
    release(right);
    return z;
  }
  V e1 = v[1];
  if (Item{e1}.isAdverb()) {
    // A noun or function value followed by adverbs, used monadically: f/ x, ","/ x.
    I run = adverbRun(v, 1);
    V* rest = v + 1 + run;
    if (!k && Item{*rest}.endsStatement()) return endsInVerb(v);
    K right = Item{*rest}.endsStatement() ? pendingArgument(k) : evaluateRightToLeft(rest, k);
    if (!right) return nullptr;
    if (stopsStatements() && !errorClear()) return right;
    K operand = itemValue(e0);
    if (!operand) {
      release(right);
      return nullptr;
    }
    OperandCopy verb(v, 1 + run, &operand);
    K z = applyDerived(nullptr, verb.last(), right);
    release(operand);
    release(right);
    return z;
  }
  I adverbs = adverbRun(v, 2);
  bool dyadicVerb = Item{e1}.isVerb() && Item{e1}.arity() == 2;
  if (dyadicVerb || adverbs > 0) {
    V* rest = v + 2 + adverbs;
    bool pending = Item{*rest}.endsStatement();
    if (pending && !k) return endsInVerb(v);
    K right = pending ? pendingArgument(k) : evaluateRightToLeft(rest, k);
    if (!right) return nullptr;
    if (stopsStatements() && !errorClear()) return right;
    // A verb that is a slot is evaluated first; the verb and its adverbs are then copied so
    // that the value can stand in the verb's place.
    K operand = nullptr;
    if (!isRow(e1)) {
      operand = itemValue(e1);
      if (!operand) {
        release(right);
        return nullptr;
      }
    }
    OperandCopy verb(v + 1, 1 + adverbs, operand ? &operand : nullptr);
    K left = itemValue(e0);
    if (!left || (stopsStatements() && !errorClear())) {
      release(operand);
      release(right);
      return left;
    }
    K z;
    V* p = verb.last();
    if (*p == offsetDot && isObject(left) && left->t == T_FUNC && left->n == KIND_DERIVED &&
        DerivedView(left).items()[0] && DerivedView(left).items()[1] == item(offsetEach)) {
      z = applyBracketed(p, right);
    } else {
      if (!operand && !adverbs) offerSpare(*p, left, pending ? nullptr : right);
      z = applyDerived(left, p, right);
      spareOperand = nullptr;
    }
    release(operand);
    release(left);
    release(right);
    return z;
  }
  K right = evaluateRightToLeft(v + 1, k);
  if (!right) return nullptr;
  if (stopsStatements() && !errorClear()) return right;
  K operand = itemValue(e0);
  if (!operand) {
    release(right);
    return nullptr;
  }
  V slot = &operand;
  K z = applyDerived(nullptr, reinterpret_cast<V*>(&slot), right);
  release(operand);
  release(right);
  return z;
}

}  // namespace w
