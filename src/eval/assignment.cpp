// Assignment: a whole value, an indexed or modified one, and a join onto the variable itself,
// as the general path and the plan both store them.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>
#include "core/clone.h"
#include "core/functions.h"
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

// x,y for a statement x:x,y whose target is the slot x: when only the slot holds x it grows
// where it stands, and the result is the slot's value again.
bool joinsOntoItself(V* w, V target) {
  if (w[0] != target || w[1] != offsetJoin || Item{w[2]}.endsStatement() || Item{w[2]}.isAdverb())
    return false;
  // As runStatement reads the statement: one that ends in a verb forms a derived verb instead.
  I count = 0;
  while (!Item{w[count]}.endsStatement()) {
    count++;
    if (w[count - 1] == offsetColon) break;
  }
  V last = w[count - 1];
  return !Item{last}.isVerbOrAdverb() || last == offsetColon;
}

K joinRight(K right, V leftItem, V* verb, K* target) {
  if (stopsStatements() && !errorClear()) return right;
  K left = itemValue(leftItem);
  if (!left || (stopsStatements() && !errorClear())) {
    release(right);
    return left;
  }
  if (left == *target && rc(left) == 2) {
    cd(left);
    I done = appendInPlace(target, right);
    if (done) {
      release(right);
      return done > 0 ? ci(*target) : nullptr;
    }
    ci(left);
  }
  K z = applyDerived(left, verb, right);
  release(left);
  release(right);
  return z;
}

K joinOnto(V* w, K k, K* target) {
  K right = evaluateRightToLeft(w + 2, k);
  if (!right) return nullptr;
  return joinRight(right, w[0], &w[1], target);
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
  K frame = f ? LambdaView(f).frame() : nullptr;
  if (!frame || frame->t != T_DICT) return false;
  for (I i = 0; i < frame->n; i++)
    if (EVP(DI(frame, i)) == slot) return true;
  return false;
}

// The whole value changed by a verb (s+:1), the old value not a dictionary: the verb makes a
// new value from the old one, except that x,:y grows x where it stands when nothing else holds
// it. Consumes index and y.
static K modifyWhole(K* target, V modifier, K index, K y) {
  K t = *target;
  if (modifier == offsetJoin && y) {
    I done = appendInPlace(target, y);
    if (done) {
      release(y);
      release(index);
      return done > 0 ? ci(*target) : nullptr;
    }
  }
  K value;
  if (isRow(modifier) && y && Item{modifier}.arity() == 2) {
    value = callDyadic(modifier, t, y);
    release(y);
  } else {
    K args = newK(0, y ? 2 : 1);
    if (!args) {
      release(y);
      release(index);
      return nullptr;
    }
    kK(args)[0] = ci(t);
    if (y) kK(args)[1] = y;
    value = applyToArguments(modifier, args);
    cd(args);
  }
  release(index);
  if (!value) return nullptr;
  if (value->t == T_DICT) treeChanged();
  cd(t);
  *target = value;
  return ci(value);
}

// The whole value replaced (a:y): nothing is changed in place, so neither the old value nor
// the new one needs a private copy, unless the new one is a directory of names, which could
// then come to hold itself. Consumes index and y.
static K replaceWhole(K* target, K index, K y) {
  K t = *target;
  if (y && y->t == T_DICT && (y->_c & NAMED_DICTIONARY)) {
    K copy = kclone(y);
    cd(y);
    if (!copy) {
      release(index);
      return nullptr;
    }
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

// Whether index is one symbol, a single key of a dictionary.
static bool isOneKey(K index) {
  return index && index->t == T_LIST && index->n == 1 && kK(index)[0] && kK(index)[0]->t == T_SYM;
}

// a[i]:y with i one position of a vector that only the slot holds and y an atom of its type:
// the amend would write the item where it is, and so does this, without the amend. When it
// does, it consumes index and y, sets *result and says so; else it leaves everything.
static bool writeVectorItem(K t, K index, K y, K* result) {
  if (!t || t->t >= 0 || t->t < -T_SYM || rc(t) > 1 || !y || y->t != -t->t || !index ||
      index->t != T_LIST || index->n != 1)
    return false;
  K i = kK(index)[0];
  if (!i || i->t != T_INT || Ik(i) < 0 || Ik(i) >= t->n) return false;
  writeAtom(t, Ik(i), y);
  cd(index);
  *result = y;
  return true;
}

// d[s]:y with s one key of a dictionary that only the slot holds, its entry not shared and
// neither value a dictionary: the value replaced, or a new entry made, as the amend does. When
// it does, it consumes index and y, sets *result (null on failure) and says so; else it leaves
// everything.
static bool writeDictionaryEntry(K* target, K index, K y, K* result) {
  K t = *target;
  if (!t || t->t != T_DICT || rc(t) > 1 || !y || y->t == T_DICT || !isOneKey(index)) return false;
  S key = Sk(kK(index)[0]);
  K e = DE(t, key);
  if (e && (rc(e) != 1 || (EV(e) && EV(e)->t == T_DICT))) return false;
  if (!e && !(e = newEntryIn(target, key))) {
    release(y);
    cd(index);
    *result = nullptr;
    return true;
  }
  K old = EV(e);
  *EVP(e) = y;
  if (old) cd(old);
  cd(index);
  *result = ci(y);
  return true;
}

// d[s]+:y (and d.s+:y) with s one key of a dictionary that only the slot holds, its entry not
// shared, and an arithmetic verb, which runs no code of the user's: the verb's value replaces
// the old one, as the amend does. When it does, it consumes index and y, sets *result (null on
// failure) and says so; else it leaves everything.
static bool modifyDictionaryEntry(K t, V modifier, K index, K y, K* result) {
  if (!t || t->t != T_DICT || rc(t) > 1 || !isRow(modifier) || !y || y->t == T_DICT ||
      Item{modifier}.arity() != 2 || !writesOverSpare(fn2(DT[row(modifier)])) || !isOneKey(index))
    return false;
  K e = DE(t, Sk(kK(index)[0]));
  K old = e ? EV(e) : nullptr;
  if (!e || rc(e) != 1 || !old || old->t == T_DICT || old->t == T_NIL || old->t == T_FUNC)
    return false;
  if (FastOp op = fastOp(modifier); op && old->t == T_INT && y->t == T_INT && rc(old) == 1) {
    // Two integers: the verb's value is written into the atom that only the entry holds.
    recordApplied(modifier);
    Ik(old) = compute(op, Ik(old), Ik(y));
    release(y);
    cd(index);
    *result = ci(old);
    return true;
  }
  K value = callDyadic(modifier, old, y);
  release(y);
  cd(index);
  *result = nullptr;
  if (!value) return true;
  if (value->t == T_DICT) {
    cd(value);
    kerr("type");
    return true;
  }
  *EVP(e) = value;
  cd(old);
  *result = ci(value);
  return true;
}

// Any other assignment, through the amend along index (null for the whole value) with the
// verb modifier; the result is the assigned part of the new value. Consumes index and y.
static K amendAlongPath(K* target, V modifier, K index, K y) {
  K t = *target;
  if (!index && !(index = emptyPath())) {
    release(y);
    return nullptr;
  }
  // A shared target needs no copy here: the amend copies, level by level, just the path it
  // changes.
  if (cirRef(t, y)) {
    K copy = kclone(y);
    release(y);
    if (!copy) {
      cd(index);
      return nullptr;
    }
    y = copy;
  }
  K verb = Kv();
  K code = newK(-T_SYM, 2);
  if (!OOM_CD(0, verb, code, KEND)) {
    release(y);
    cd(index);
    return nullptr;
  }
  DerivedView(verb).code() = code;
  codeItems(code)[0] = modifier;
  K result = dot_tetradic_2(target, index, verb, y);
  cd(verb);
  release(y);
  if (!result) {
    cd(index);
    return nullptr;
  }
  K part = of(result, index);
  cd(result);
  cd(index);
  return part;
}

// Stores y (consumed, null for none) into the slot target, whole when index is null, else at
// index (consumed); modifier is the colon or the verb of a modified assignment. The result is
// the assigned part of the new value. The shapes that need no amend are tried first.
K assignValue(K* target, bool modified, V modifier, K index, K y) {
  K t = *target;
  bool whole = !index || (index->t == T_LIST && index->n == 0);
  if (whole && !modified) return replaceWhole(target, index, y);
  if (whole && t && t->t != T_DICT) return modifyWhole(target, modifier, index, y);
  K result;
  if (!modified) {
    if (writeVectorItem(t, index, y, &result) || writeDictionaryEntry(target, index, y, &result))
      return result;
  } else if (modifyDictionaryEntry(t, modifier, index, y, &result)) {
    return result;
  }
  return amendAlongPath(target, modifier, index, y);
}

// The slot of the indexed target a[i] that holder holds, with its index evaluated into *index
// (an empty one of a dictionary is all its keys); null on failure, the index released.
K* indexedSlot(K holder, K* index) {
  *index = evaluateSlot(&UnitView(holder).bracketArguments(), Mode::Arguments);
  if (!*index) return nullptr;
  V item = UnitView(holder).items()[0];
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

K assign(V* v, K k) {
  bool modified = v[1] != offsetColon;
  V modifier = modified ? v[1] : offsetColon;
  if (Item{modifier}.isAdverb()) return kerr("syntax");
  V targetItem = v[0];
  K index = nullptr;
  K holder = slotValue(targetItem);
  if (indexedTarget(holder)) {
    K* slot = indexedSlot(holder, &index);
    if (!slot) return nullptr;
    targetItem = slot;
  }
  if (!isSlot(targetItem) || targetItem == static_cast<V>(&NIL)) {
    release(index);
    return kerr("value");
  }
  K* target = static_cast<K*>(targetItem);
  I colonAt = modified ? 2 : 1;
  K y = nullptr;
  if (!(modified && Item{modifier}.arity() == 1)) {
    I position = 0;
    bool whole = !index || (index->t == T_LIST && !index->n);
    y = !modified && whole && joinsOntoItself(v + colonAt + 1, targetItem)
            ? joinOnto(v + colonAt + 1, k, target)
            : runStatement(v + colonAt + 1, k, &position, 0, 0);
    if (isSeparatorValue(y)) y = nullptr;
    if (unwinding()) {
      release(y);
      release(index);
      return state.unwind.leaving == Unwind::Error && !y ? nullptr : _n();
    }
  }
  return assignValue(target, modified, modifier, index, y);
}

}  // namespace w
