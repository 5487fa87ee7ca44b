// The plan's machine: the Runner, which runs a unit's plan with numbers unboxed between its
// nodes, and the calls of lambdas it enters and leaves.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>
#include "core/clone.h"
#include "core/functions.h"
#include "core/interrupt.h"
#include "core/outofmemory.h"
#include "core/process.h"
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

namespace {

// A value between nodes: an object (a new reference, or null on error), an unboxed integer,
// or an unboxed float (its bits in i).
// Never changed: only their addresses are used, as the tags of unboxed values.
PROCESS k0 unboxedTags[2];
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
  return reinterpret_cast<uintptr_t>(v.k) - reinterpret_cast<uintptr_t>(UNBOXED) <
         sizeof unboxedTags;
}
[[gnu::always_inline]] inline K box(const Val& v) {
  return v.k == UNBOXED ? newInteger(v.i) : v.k == UNBOXED_FLOAT ? newFloat(floatBits(v.i)) : v.k;
}
[[gnu::always_inline]] inline void drop(const Val& v) {
  if (!isUnboxed(v)) releaseValue(v.k);
}
// An integer atom, unboxed or not.
[[gnu::always_inline]] inline bool integerOf(const Val& v, I* value) {
  if (v.k == UNBOXED) {
    *value = v.i;
    return true;
  }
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
  if (v.k == UNBOXED) {
    *x = Number{false, 0, v.i};
    return true;
  }
  if (v.k == UNBOXED_FLOAT) {
    *x = Number{true, floatBits(v.i), 0};
    return true;
  }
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
    if (n.sepAfter && state.unwind.leaving == Unwind::Error && !state.display.suspensionDepth) {
      release(z);
      return boxed(nullptr);
    }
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
    switch (n.shape) {
      case S_VAR: {
        // A noun other than a float is its own value; a float is unboxed out of line.
        K x = *n.slot;
        if (x && x->t != T_FUNC && x->t != T_FLOAT &&
            !(n.sepAfter && state.unwind.leaving == Unwind::Error &&
              !state.display.suspensionDepth))
          return x->t == T_INT ? unboxed(Ik(x)) : boxed(ci(x));
        break;
      }
      case S_DYAD_SLOTS:
        if (intIn(n.slot, &a) && intIn(n.slot2, &b)) {
          recordVerb(n);
          return unboxed(compute(n.op, a, b));
        }
        break;
      case S_DYAD: return dyad(n);
      case S_CALL: return call(n);
      case S_ASSIGN: return assignment(n);
      case S_BRACKET: return bracketNode(n);
      case S_CONTROL: return control(n);
      case S_CHANGE: {
        // An integer variable changed by an integer variable or constant: the atom that nothing
        // else holds takes the new value where it is.
        K t = *n.slot;
        if (t && t->t == T_INT && rc(t) == 1 && intIn(n.slot2, &b) && !unwinding()) {
          recordVerb(n);
          Ik(t) = compute(n.op, Ik(t), b);
          return unboxed(Ik(t));
        }
        break;
      }
      case S_GROW: {
        // An integer into room the vector that only x holds already has.
        K t = *n.slot, y = *n.slot2;
        if (t && y && t->t == -T_INT && y->t == T_INT && rc(t) == 1 && !unwinding() &&
            sz(-T_INT, t->n + 1) <= (I(1) << kclass(t))) {
          kI(t)[t->n++] = Ik(y);
          return boxed(ci(t));
        }
        break;
      }
      default: break;
    }
    return general(n);
  }

  [[gnu::noinline, gnu::hot]] Val general(const PlanNode& n) {
    switch (n.kind) {
      case N_VAR: {
        K x = slotValue(*n.at);
        if (x && (x->t == T_INT || x->t == T_FLOAT)) {
          if (n.sepAfter && state.unwind.leaving == Unwind::Error && !state.display.suspensionDepth)
            return boxed(nullptr);
          return x->t == T_INT ? unboxed(Ik(x)) : unboxedFloat(Fk(x));
        }
        // A noun is its own value: no unit to run, no literal to close over.
        K z = x && x->t != T_FUNC ? ci(x) : itemValue(*n.at);
        if (n.sepAfter && state.unwind.leaving == Unwind::Error && !state.display.suspensionDepth) {
          release(z);
          return boxed(nullptr);
        }
        return boxed(z);
      }
      case N_CONTROL: return control(n);
      case N_BRACKET: return bracketNode(n);
      case N_DYAD: return dyad(n);
      case N_MONAD: return monadNode(n);
      case N_CALL: return call(n);
      case N_LIST: return list(n);
      case N_DERIVED: return derived(n);
      case N_JOIN: return joinSelf(n);
      case N_RETURN: return returnNode(n);
      case N_ASSIGN:
      case N_MODIFY: return assignment(n);
      case N_EX1: {
        generalRuns++;
        I position = 0;
        return boxed(runStatement(n.at, nullptr, &position, 0, 0));
      }
      default: generalRuns++; return boxed(evaluateRightToLeft(n.at, nullptr));
    }
  }

  // v y with v a monadic primitive.
  [[gnu::noinline]] Val monadNode(const PlanNode& n) {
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
    K z = applyDerived(nullptr, n.at, right);
    releaseValue(right);
    return boxed(z);
  }

  // :y, a statement leaving the function with y.
  [[gnu::noinline]] Val returnNode(const PlanNode& n) {
    Val z = node(n.right);
    if (!z.k) return z;
    if (isSeparatorValue(z.k)) z.k = _n();
    state.unwind.leaving = Unwind::Return;
    return z;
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
    Val z;
    if (f.kind == N_VAR && held) {
      // An item of a list, vector or dictionary a variable holds: read where it is.
      if (held->t <= 0 || held->t == T_DICT) {
        if (isObject(right) && itemAt(held, right, &z)) return z;
      } else if (f.simple && held->t == T_FUNC && held->n == KIND_LAMBDA &&
                 !LambdaView(held).boundArguments() && LambdaView(held).parameters()->n == 1) {
        return callOneParameter(f.selfReference ? held : ci(held), f.selfReference, right);
      }
    }
    bool borrowed = false;
    if (f.kind == N_VAR && f.simple && held && held->t == T_FUNC && held->n == KIND_LAMBDA) {
      borrowed = f.selfReference;
      operand = borrowed ? held : ci(held);
    } else {
      operand = box(node(n.left));
    }
    if (!operand) {
      release(right);
      return boxed(nullptr);
    }
    if (isObject(operand) && (operand->t <= 0 || operand->t == T_DICT) && isObject(right) &&
        itemAt(operand, right, &z)) {
      if (!borrowed) releaseValue(operand);
      return z;
    }
    if (isObject(operand) && operand->t == T_FUNC && operand->n == KIND_LAMBDA &&
        !LambdaView(operand).boundArguments() && LambdaView(operand).parameters()->n == 1)
      return callOneParameter(operand, borrowed, right);
    V slot = &operand;
    z = boxed(applyDerived(nullptr, reinterpret_cast<V*>(&slot), right));
    if (!borrowed) releaseValue(operand);
    releaseValue(right);
    return z;
  }

  // f y for f a plain lambda of one parameter; f's reference is released unless borrowed, y's
  // taken over.
  [[gnu::always_inline]] static Val callOneParameter(K f, bool borrowed, K y) {
    Val z;
    if (state.calls.callDepth > MAX_NESTED_CALLS) {
      z = boxed(kerr("stack"));
      releaseValue(y);
    } else {
      state.calls.callDepth++;
      if (!isObject(y) || !tryCallOne(f, y, &z)) z = callFramed(f, &y, 1);
      state.calls.callDepth--;
    }
    if (!borrowed) releaseValue(f);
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
    if (!right) {
      drop(l);
      return boxed(nullptr);
    }
    K left = box(l);
    if (!left || (stopsStatements() && !errorClear())) {
      release(right);
      return boxed(left);
    }
    if (n.at[1] == offsetJoin && heldAlone(left) && isObject(right) &&
        (reinterpret_cast<uintptr_t>(left) & static_cast<uintptr_t>(PG - 1)) !=
            8) {  // not in a mapped file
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
    K z = applyDerived(left, n.at + 1, right);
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
      z = UnitView(x).code() != n.code               ? runControl(x)
          : x->n == KIND_CONDITIONAL && n.nargs == 3 ? conditional(arguments + n.args)
          : n.right                                  ? loop(n)
                    : run(static_cast<Mode>(x->n), arguments + n.args, n.nargs);
      if (!isUnboxed(z)) z.k = literalValue(*n.at, z.k);
    }
    if (n.sepAfter && state.unwind.leaving == Unwind::Error && !state.display.suspensionDepth) {
      drop(z);
      return boxed(nullptr);
    }
    return z;
  }

  // A while or do loop of integer work, as loop code where its variables allow.
  [[gnu::noinline]] Val loop(const PlanNode& n) {
    int32_t failing = -1;
    switch (runLoopCode(h, const_cast<PlanNode*>(&n), &failing)) {
      case LoopRun::Done: return boxed(_n());
      case LoopRun::Failed: return boxed(nullptr);
      case LoopRun::Interrupted:
        takeInterrupt();  // raised, as the loop found it
        return boxed(kerr("break"));
      case LoopRun::Delegated: {
        // The statement whose index is out of range fails here as the plan makes it fail.
        Val z = node(failing);
        if (!z.k) return z;
        drop(z);
        return boxed(kerr("nonce"));  // it cannot succeed where the loop stopped
      }
      case LoopRun::Declined: break;
    }
    return run(static_cast<Mode>(n.unit->n), arguments + n.args, n.nargs);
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
      z = applyDerived(nullptr, &v[adverbs], right);
    } else if (n.op == DF_VALUE) {
      K operand = itemValue(v[0]);
      if (!operand) {
        release(right);
        return boxed(nullptr);
      }
      OperandCopy verb(v, 1 + adverbs, &operand);
      z = applyDerived(nullptr, verb.last(), right);
      release(operand);
    } else {
      K operand = nullptr;
      if (!isRow(v[1]) && !(operand = itemValue(v[1]))) {
        release(right);
        return boxed(nullptr);
      }
      OperandCopy verb(v + 1, 1 + adverbs, operand ? &operand : nullptr);
      K left = box(node(n.left));
      if (!left || (stopsStatements() && !errorClear())) {
        release(operand);
        release(right);
        return boxed(left);
      }
      z = applyDerived(left, verb.last(), right);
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
      return boxed(state.unwind.leaving == Unwind::Error && !y ? nullptr : _n());
    }
    return boxed(assignValue(target, false, offsetColon, nullptr, y));
  }

  K joined(const PlanNode& n, K* target) {
    if (stackLow()) return kerr("stack");
    Val r = node(n.right);
    if (!r.k) return nullptr;
    K right = box(r);
    if (!right) return nullptr;
    return joinRight(right, n.at[2], &n.at[3], target);
  }

  // (a;b;…): its statements right to left, as a list collapses; one alone is its value.
  [[gnu::noinline, gnu::hot]] Val list(const PlanNode& n) {
    if (stackLow()) return boxed(kerr("stack"));
    K x = *n.slot;
    Val z;
    if (x != n.unit || UnitView(x).code() != n.code) {
      z = boxed(itemValue(*n.at));
    } else {
      z = listOf(n);
      if (!isUnboxed(z) && z.k) z.k = literalValue(*n.at, z.k);
    }
    if (n.sepAfter && state.unwind.leaving == Unwind::Error && !state.display.suspensionDepth) {
      drop(z);
      return boxed(nullptr);
    }
    return z;
  }

  static constexpr int32_t HELD_ITEMS = 8;

  Val listOf(const PlanNode& n) { return listOf(arguments + n.args, n.nargs, n.op); }

  // The list of count statements st; stopsAtReturn: a return inside its items stops it.
  Val listOf(Stmt* st, int32_t count, bool stopsAtReturn) {
    if (!count) return boxed(newK(0, 0));
    K list = nullptr;
    // Numbers from the right end are held unboxed until an item that is not one: a list of
    // integers alone, or of floats alone, collapses to a vector, made then without an atom for
    // each item.
    Val held[HELD_ITEMS];
    int32_t heldFrom = count;
    for (int32_t s = count - 1; s >= 0; s--) {
      V* w = st[s].at;
      if (w[0] == offsetColon && isSlot(w[1])) state.unwind.leaving = Unwind::Return;
      Val v = node(st[s].root);
      bool stops = state.unwind.leavingList || (stopsStatements() && stopsAtReturn);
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
      if (state.unwind.leavingList) {
        release(list);
        state.unwind.leavingList = 1;
        return boxed(z ? asObject(z) : nullptr);
      }
      if (!z) {
        release(list);
        return boxed(nullptr);
      }
      if (stops) {
        release(list);
        state.unwind.leavingList = 1;
        return boxed(asObject(z));
      }
      if (isSeparatorValue(z)) z = _n();
      else if (!isObject(z) && !(z = asObject(z))) {
        release(list);
        return boxed(nullptr);
      }
      if (count == 1) return boxed(z);
      if (!list) {
        if (!(list = newK(0, count))) {
          release(z);
          return boxed(nullptr);
        }
        if (!boxInto(list, held, heldFrom, count)) {
          cd(z);
          cd(list);
          return boxed(nullptr);
        }
      }
      kK(list)[s] = z;
    }
    if (!list) return boxed(numbersOf(held, count));
    // Only atoms alike collapse to a vector: a first item that is a list or vector does not.
    K first = kK(list)[0];
    if (first->t <= 0) return boxed(list);
    return boxed(collapse(list));
  }

  // The arguments in brackets, or the items of a list with an empty one, count statements st,
  // right to left as the general list makes them: an empty argument is missing (null), an empty
  // item nil; a return inside them stops them where stopsAtReturn says; a list collapses.
  K statementList(Stmt* st, int32_t count, bool stopsAtReturn, Mode mode) {
    K list = newK(0, count);
    if (!list) return nullptr;
    for (int32_t s = count - 1; s >= 0; s--) {
      V* w = st[s].at;
      K z;
      if (Item{w[0]}.endsStatement()) {
        z = separatorValue();  // nothing to run
      } else {
        if (w[0] == offsetColon && isSlot(w[1])) state.unwind.leaving = Unwind::Return;
        z = box(node(st[s].root));
      }
      K out;
      if (!placeItem(list, s, z, stopsAtReturn, mode, &out)) return out;
    }
    return mode == Mode::List ? collapse(list) : list;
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
    if (!boxInto(list, held, 0, count)) {
      cd(list);
      return nullptr;
    }
    return collapse(list);
  }

  [[gnu::noinline, gnu::hot]] Val bracketNode(const PlanNode& n) {
    Val z = bracket(n);
    if (n.sepAfter && state.unwind.leaving == Unwind::Error && !state.display.suspensionDepth) {
      drop(z);
      return boxed(nullptr);
    }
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
    if (!modified && n.nargs == 1 && holder == n.unit &&
        integerOf(at = argument(arguments[n.args].root), &position)) {
      // v[i]:y with i an integer: an atom of the vector's type that only this slot holds is
      // written where it stands, as the general assignment writes it.
      Val yv = argument(n.right);
      target = static_cast<K*>(UnitView(holder).items()[0]);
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
      if (!index) {
        release(i);
        drop(yv);
        return boxed(nullptr);
      }
      kK(index)[0] = i;
      K y = box(yv);
      if (isSeparatorValue(y)) y = nullptr;
      if (unwinding()) {
        release(y);
        release(index);
        return boxed(state.unwind.leaving == Unwind::Error && !y ? nullptr : _n());
      }
      if (!y && isUnboxed(yv)) {
        cd(index);
        return boxed(nullptr);
      }
      return boxed(assignValue(target, modified, modifier, index, y));
    }
    if (!modified && n.nargs == 1 && holder == n.unit) {
      // Not an integer index: it joins the list the general way.
      K z = box(at);
      if (z && isSeparatorValue(z)) z = nullptr;
      else if (!z || !(z = asObject(z))) return boxed(nullptr);
      if (!(index = newK(0, 1))) {
        release(z);
        return boxed(nullptr);
      }
      kK(index)[0] = z;
      target = static_cast<K*>(UnitView(holder).items()[0]);
    } else {
      target = holder == n.unit ? compiledIndex(n, holder, &index) : indexedSlot(holder, &index);
    }
    if (!target) return boxed(nullptr);
    K y = nullptr;
    if (!(modified && Item{modifier}.arity() == 1)) {
      y = box(argument(n.right));
      if (isSeparatorValue(y)) y = nullptr;
      if (unwinding()) {
        release(y);
        release(index);
        return boxed(state.unwind.leaving == Unwind::Error && !y ? nullptr : _n());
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
      else if (!z || !(z = asObject(z))) {
        cd(list);
        return nullptr;
      }
      kK(list)[s] = z;
    }
    *index = list;
    return static_cast<K*>(UnitView(holder).items()[0]);
  }

  // The value of an assignment: the integer itself where the statement's value is dropped or
  // boxed anyway, else the target's value, shared, as the general assignment gives it.
  Val assigned(const PlanNode& n, K* target, I value) {
    return n.statementRoot ? unboxed(value) : boxed(ci(*target));
  }

  [[gnu::noinline, gnu::hot]] Val assignment(const PlanNode& n) {
    if (n.kind == N_MODIFY && n.at[1] == offsetJoin && nodes[n.right].kind == N_VAR &&
        !unwinding()) {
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
    if (unwinding()) {
      drop(y);
      return boxed(state.unwind.leaving == Unwind::Error && !y.k ? nullptr : _n());
    }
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
    if (!isObject(z) || state.unwind.leavingList || stopsStatements()) [[unlikely]]
      return bracketList(n, x, &z);
    K f = n.slot2 ? *n.slot2 : nullptr;
    if (f && f->t == T_FUNC && f->n == KIND_LAMBDA && !LambdaView(f).boundArguments() &&
        LambdaView(f).parameters()->n == 1) [[likely]] {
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
    if (!y) {
      release(z);
      return boxed(nullptr);
    }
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
      if (state.unwind.leavingList || (z && stopsStatements() && n.op)) {
        for (int32_t j = s + 1; j < count; j++) release(argv[j]);
        state.unwind.leavingList = 1;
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
        DerivedView(d).code() = code;
        z = d;
      }
      argv[s] = z;
    }
    if (!missing && !stopsStatements()) {
      K f = n.slot2 ? *n.slot2 : nullptr;
      if (f && f->t == T_FUNC && f->n == KIND_LAMBDA && !LambdaView(f).boundArguments() &&
          LambdaView(f).parameters()->n == count) {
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
    if (c.k == UNBOXED) {
      *value = c.i;
      return true;
    }
    if (c.k == UNBOXED_FLOAT) {
      kerr("type");
      return false;
    }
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
    if (argc == 1 && LambdaView(f).parameters()->n == 1 && isObject(argv[0]) &&
        tryCallOne(f, argv[0], &z))
      return z;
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
    K frame = LambdaView(f).frame(), unit = LambdaView(f).body();
    if (!readyToEnter(f, frame, unit)) return false;
    PlanHeader* h = planOf(unit);
    if (!h) [[unlikely]]
      return false;
    if (h->codeState != CODE_NONE && arg->t == T_INT && integerCall(f, h, &Ik(arg), 1, z)) {
      releaseValue(arg);
      return true;
    }
    K* slot = EVP(kK(frame)[0]);
    K outer = *slot;
    if (outer && frame->n != 1) return false;
    if (outer && !h->heldCalls && !isRunning(f)) [[unlikely]]
      return false;
    *z = callOne(f, h, slot, outer, arg);
    return true;
  }
  // f called with the integers args as its body's integer code runs it, where it can: false,
  // with nothing done, where the call goes the executor's way.
  [[gnu::noinline]] static bool integerCall(K f, PlanHeader* h, const I* args, I argc, Val* z) {
    // A pending list return sends the calls in the body another way.
    if (state.unwind.leavingList) return false;
    if (h->codeState == CODE_UNTRIED && !makeIntegerCode(f, h)) return false;
    if (h->codeParams != argc) return false;
    // Calls nest in it only as far as they could be entered in one step, its own copies included.
    I budget = std::min({MAX_BODIES - state.calls.bodyDepth,
                         (MAX_NESTED_CALLS - state.calls.callDepth) / 2,
                         MAX_COPY_DEPTH - 1 - LambdaView(f).copyDepth()});
    cS verb = state.where.appliedText;
    I applied = state.where.appliedCount;
    I value;
    CodeRun run = runIntegerCode(h, args, budget, &value);
    if (run != CodeRun::Done) {
      // Run again the full way: the trail of verbs applied is what it was.
      state.where.appliedText = verb;
      state.where.appliedCount = applied;
      if (run == CodeRun::Refused || ++h->codeGivenBack >= 8) h->codeState = CODE_NONE;
      return false;
    }
    // The outermost evaluation ends as the executor ends it.
    *z = state.calls.runDepth == 0 ? boxed(endOutermost(newInteger(value))) : unboxed(value);
    return true;
  }
  // The call tryCallOne enters: slot is f's parameter, outer what it held.
  [[gnu::always_inline]] static Val callOne(K f, PlanHeader* h, K* slot, K outer, K arg);
  // The value of a body whose call is left, a return taken, a lambda given its argument.
  [[gnu::always_inline]] static Val finishCall(K f, Val z, bool firstInteger, I firstValue, K kept,
                                               K first);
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
    K frame = LambdaView(f).frame(), unit = LambdaView(f).body();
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
  // The analyser follows paths where a count of arguments is negative, which none is.
  K first = argc ? argv[0] : nullptr;  // NOLINT(clang-analyzer-core.uninitialized.Assign)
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
    state.calls.bodyDepth++;
    state.calls.runDepth++;
    PlanHeader* h = planOf(body);
    if (h) {
      Runner r{h, nodesOf(h), argumentsOf(h)};
      z = r.body();
    }
    state.calls.runDepth--;
    if (state.calls.runDepth == 0) z = boxed(endOutermost(box(z)));
    state.calls.bodyDepth--;
    z = finishCall(f, z, firstInteger, firstValue, kept, first);
  }
  leaveCall(f, parked);
  release(kept);
  return z;
}

inline Val Runner::finishCall(K f, Val z, bool firstInteger, I firstValue, K kept, K first) {
  if (isUnboxed(z)) {
    if (state.unwind.leaving == Unwind::Return) {
      state.unwind.leaving = Unwind::None;
      state.unwind.leavingList = 0;
    }
    return z;
  }
  if (isSeparatorValue(z.k)) z.k = _n();
  K returned = z.k;
  bool lambda = isObject(returned) && returned->t == T_FUNC && returned->n == KIND_LAMBDA;
  // A value that is no lambda has no argument to capture: only the unwinding ends here.
  if (returned && !lambda) [[likely]] {
    if (state.unwind.leaving == Unwind::Return) state.unwind.leaving = Unwind::None;
    state.unwind.leavingList = 0;
    return z;
  }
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
  state.calls.callDepth++;
  *slot = arg;
  state.calls.bodyDepth++;
  state.calls.runDepth++;
  h->heldCalls++;
  Runner r{h, nodesOf(h), argumentsOf(h)};
  Val z = r.body();
  h->heldCalls--;
  state.calls.runDepth--;
  if (state.calls.runDepth == 0) z = boxed(endOutermost(box(z)));
  state.calls.bodyDepth--;
  z = finishCall(f, z, firstInteger, firstValue, kept, arg);
  K value = *slot;
  *slot = outer;
  releaseValue(value);
  popRunningFunction(f);
  state.calls.callDepth--;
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

K runUnit(K x, Mode mode) {
  if (mode == Mode::Sequence || mode >= Mode::Condition) {
    PlanHeader* h = planOf(x);
    if (!h) return nullptr;
    Runner r{h, nodesOf(h), argumentsOf(h)};
    return box(r.run(mode));
  }
  if (mode == Mode::List && filledList(UnitView(x).items())) {
    // (a;b;…) held alone, such as the operand of an adverb: its items as the plan's list.
    PlanHeader* h = planOf(x);
    if (!h) return nullptr;
    Runner r{h, nodesOf(h), argumentsOf(h)};
    V* items = UnitView(x).items();
    return box(r.listOf(statementsOf(h), h->statements, stopsAtReturn(items)));
  }
  if ((mode == Mode::Arguments || mode == Mode::List) && UnitView(x).items()[0]) {
    // The brackets of f[a;b;…] that the plan of f's statement did not take in, or a list
    // with an empty item.
    PlanHeader* h = planOf(x);
    if (!h) return nullptr;
    Runner r{h, nodesOf(h), argumentsOf(h)};
    return r.statementList(statementsOf(h), h->statements, stopsAtReturn(UnitView(x).items()),
                           mode);
  }
  generalRuns++;
  return runStatements(UnitView(x).items(), mode, nullptr);
}

// f, a plain lambda of one parameter, applied to x (not consumed) in one step where its frame
// and body are ready: false, with nothing done, where the call goes the general way.
static bool callInOneStep(K f, K x, K* z) {
  if (!isObject(x) || f->t != T_FUNC || f->n != KIND_LAMBDA || LambdaView(f).boundArguments() ||
      LambdaView(f).parameters()->n != 1)
    return false;
  K arg = ci(x);
  Val v;
  if (!Runner::tryCallOne(f, arg, &v)) {
    cd(arg);
    return false;
  }
  *z = box(v);
  return true;
}

K callLambdaFramed(K f, K* argv, I argc) {
  K z;
  if (argc == 1 && callInOneStep(f, argv[0], &z)) return z;
  // The call takes over references of its own to the arguments.
  constexpr I OWN = 8;
  K local[OWN];
  std::vector<K> more;
  K* own = local;
  if (argc > OWN) {
    more.resize(static_cast<size_t>(argc));
    own = more.data();
  }
  for (I j = 0; j < argc; j++) own[j] = ci(argv[j]);
  return box(Runner::callFramed(f, own, argc));
}

}  // namespace w
