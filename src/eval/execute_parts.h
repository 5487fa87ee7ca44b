// What the executor's files share: the small tests every one of them makes on values and
// slots, and the steps of the general path, assignment and the plan that call one another.
#pragma once

#include <cstring>
#include <vector>

#include "core/functions.h"
#include "core/k.h"
#include "core/state.h"
#include "eval/execute.h"
#include "eval/plan.h"
#include "parse/primitives.h"
#include "verbs/arith.h"

namespace w {

// A value that is a table row travels as its index; only real objects are counted. Null is
// row 0, so the one bounds test also keeps it out.
inline bool isObject(K x) { return !isRow(x); }
inline void release(K x) {
  if (isObject(x)) cd(x);
}
inline K separatorValue() { return reinterpret_cast<K>(item(DT_END_OFFSET)); }
inline bool isSeparatorValue(K x) { return reinterpret_cast<V>(x) == item(DT_END_OFFSET); }
// A return or an error ends the statements running. While an error suspension is open the
// suspended error stays raised, so errors do not stop the lines typed there; a return still does.
inline bool stopsStatements() {
  Unwind leaving = state.unwind.leaving;
  if (static_cast<I>(leaving) <= 0) [[likely]]  // running, or an error caught
    return false;
  return leaving == Unwind::Return || !state.display.suspensionDepth;
}
inline bool isSlot(V p) { return !isRow(p); }  // null is row 0
inline K slotValue(V p) { return *static_cast<K*>(p); }

// The outermost evaluation on this thread has ended with z: what it left is reset.
K endOutermost(K z);

// The general path (execute.cpp).
K runStatements(V* v, Mode r, K k);
K runStatement(V* w, K k, I* i, I n, I f);
K asObject(K y);                                           // consumes y
K finishBracket(K x, K y, Mode mode, K* known = nullptr);  // consumes y
bool conditionValue(K c, I* value);
// x, the value of the slot item e: a function literal met while another function runs becomes
// a closure that sees that function's variables (closeLiteral); any other value is itself.
K closeLiteral(V e, K x);
inline K literalValue(V e, K x) {
  if (!x || isRow(x) || x->t != T_FUNC || x->n != KIND_LAMBDA || LambdaView(x).locals()->n)
      [[likely]]
    return x;
  return closeLiteral(e, x);
}
// The value of a slot item, evaluated in list mode.
inline K itemValue(V e) { return literalValue(e, evaluateSlot(e, Mode::List)); }

// Item s of a list or argument list filled right to left, z the value of its statement:
// true when it is placed; false when the list ends there, with *out its value (the list
// released). A return inside the items stops the list where stopsAtReturn says; an empty item
// is a missing argument, or nil in a list; a bare primitive becomes a derived verb holding it.
inline bool placeItem(K list, I s, K z, bool stopsAtReturn, Mode mode, K* out) {
  if (state.unwind.leavingList) {
    // A list left early by a return hands on the value of the statement it stopped at, as an
    // object: that statement may be empty or a bare primitive.
    cd(list);
    state.unwind.leavingList = 1;
    *out = z ? asObject(z) : nullptr;
    return false;
  }
  *out = nullptr;
  if (!z) {
    cd(list);
    return false;
  }
  if (stopsStatements() && stopsAtReturn) {
    cd(list);
    state.unwind.leavingList = 1;
    *out = asObject(z);
    return false;
  }
  if (isSeparatorValue(z)) z = mode == Mode::Arguments ? nullptr : _n();
  else if (!isObject(z) && !(z = asObject(z))) {
    cd(list);
    return false;
  }
  kK(list)[s] = z;
  return true;
}

// Assignment (assignment.cpp).
bool joinsOntoItself(V* w, V target);
K joinOnto(V* w, K k, K* target);
// The rest of a join onto *target once its right side is evaluated: the left item's value
// joined with right by verb, in place when only *target holds it. Consumes right.
K joinRight(K right, V leftItem, V* verb, K* target);
K assignValue(K* target, bool modified, V modifier, K index, K y);  // consumes index and y
// Whether the value in an assignment's target slot is an indexed target a[i].
inline bool indexedTarget(K holder) {
  return holder && holder->t == T_FUNC && holder->n == KIND_UNIT &&
         UnitView(holder).bracketArguments();
}
K* indexedSlot(K holder, K* index);
K assign(V* v, K k);

// An operand and its adverbs as applyDerived reads them, ending at the last adverb. Without a value
// to stand in the operand's place the compiled items themselves are used.
class OperandCopy {
 public:
  OperandCopy(V* from, I length, K* value) : items(from), count(length) {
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

// The plan's compiler (plan.cpp) and machine (machine.cpp).
FastOp fastOp(V verb);
I adverbRun(V* v, I from);
K runUnit(K x, Mode mode);

// An intermediate vector that only the running code holds can take the result of arithmetic
// on it rather than a fresh block; the float one where the result may be float.
inline bool heldAlone(K x) { return isObject(x) && x->t < 0 && rc(x) == 1; }
inline void offerSpare(V verb, K left, K right) {
  bool l = heldAlone(left), r = heldAlone(right);
  if (!(l || r) || !isRow(verb) || DT[row(verb)].arity != 2 || !writesOverSpare(fn2(DT[row(verb)])))
    return;
  spareOperand = r && (!l || right->t <= left->t) ? right : left;
}

}  // namespace w
