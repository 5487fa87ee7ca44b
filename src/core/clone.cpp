// Deep copies, and the moves between general lists and typed vectors (collapse, delist,
// demote, promote). The copy walks with its own work stack, so nesting depth costs no C stack.
#include "core/clone.h"

#include <vector>

#include "core/functions.h"
#include "core/items.h"
#include "core/symbols.h"

namespace w {

namespace {

// A copied container whose items are still to be filled from its source.
struct Task {
  K source;
  K copy;
};
using Work = std::vector<Task>;

// Bytes of data after the header; for strings this includes the terminating NUL.
size_t dataBytes(K x) { return static_cast<size_t>(sz(x->t, x->n)) - sizeof(k0); }

// The first step of a copy: atoms and vectors come out complete, while lists, dictionaries
// and functions come out empty and are queued. Nil is shared rather than duplicated.
K shell(K x, Work& work) {
  switch (x->t) {
    case T_NIL: return NIL ? _n() : newK(T_NIL, 0);
    case T_FUNC: {
      K f = newK(T_FUNC, x->n);
      if (!f) return nullptr;
      FunctionView(f).copyPlainWords(FunctionView(x));
      work.push_back({x, f});
      return f;
    }
    case T_LIST:
    case T_DICT: {
      K y = newK(x->t, x->n);
      if (y && x->n) work.push_back({x, y});
      return y;
    }
    default: {
      K y = newK(x->t, x->n);
      if (y) std::memcpy(kV(y), kV(x), dataBytes(x));
      return y;
    }
  }
}

// Every new object is stored into its parent as soon as it exists, so on failure releasing
// the root releases everything built so far.
bool fillItems(K source, K copy, Work& work) {
  K* from = kK(source);
  K* to = kK(copy);
  for (I i = 0, n = source->n; i < n; i++) {
    if (!from[i]) continue;
    if (!(to[i] = shell(from[i], work))) return false;
  }
  return true;
}

// A function's slot from, copied into to: its shell now, its items queued.
bool copySlot(K from, K& to, Work& work) {
  if (!from) return true;
  return (to = shell(from, work)) != nullptr;
}

// A derived verb's value slots point into whoever held the values when it was formed; the
// copy gets its own: each captured value goes into an anonymous entry of the copy's LOCALS.
bool rehome(DerivedView source, DerivedView copy, Work& work) {
  K code = source.code();
  I n = code ? code->n : 0;
  V* items = code ? kV(code) : nullptr;
  I slots = 0;
  for (I i = 0; i < n; i++)
    if (items[i] && !isRow(items[i])) slots++;
  K locals = copy.captured() = newK(T_DICT, slots);
  if (!locals) return false;
  if (!code) return true;
  K c = copy.code() = newK(code->t, n);
  if (!c) return false;
  S anonymous = LS ? LS : sp("");
  if (!anonymous) return false;
  for (I i = 0, j = 0; i < n; i++) {
    V p = items[i];
    if (!p || isRow(p)) {
      kV(c)[i] = p;
      continue;
    }
    K e = kK(locals)[j++] = newK(T_LIST, 3);
    if (!e) return false;
    if (!(kK(e)[0] = Ks(anonymous))) return false;
    kK(e)[2] = NIL ? _n() : nullptr;
    K value = *static_cast<K*>(p);
    if (value && !(kK(e)[1] = shell(value, work))) return false;
    kV(c)[i] = &kK(e)[1];
  }
  return true;
}

// PARAMS and CONJ are copied alike in every kind (a lambda's parameters and an empty dictionary
// in the others; bound arguments, or a bracket's argument unit), and so is LOCALS but in a
// derived verb, whose captured values get entries of the copy's own.
bool fillFunction(K source, K copy, Work& work) {
  FunctionView from(source), to(copy);
  if (!copySlot(from.slot(PARAMS), to.slot(PARAMS), work) ||
      !copySlot(from.slot(CONJ), to.slot(CONJ), work))
    return false;
  I kind = source->n;
  if (kind == KIND_DERIVED) return rehome(DerivedView(source), DerivedView(copy), work);
  if (!copySlot(from.slot(LOCALS), to.slot(LOCALS), work)) return false;
  // A native function's code is plain data (its valence and entry); a lambda's is its text.
  if (kind == KIND_NATIVE)
    return copySlot(NativeView(source).entry(), NativeView(copy).entry(), work);
  if (kind == KIND_LAMBDA)
    return copySlot(LambdaView(source).text(), LambdaView(copy).text(), work);
  return true;
}

// Element i of an atom or vector of element type t, as a new atom.
K element(K a, I t, I i) {
  switch (t) {
    case T_INT: return Ki(kI(a)[i]);
    case T_FLOAT: return Kf(kF(a)[i]);
    case T_CHAR: return Kc(kC(a)[i]);
    default: return Ks(kS(a)[i]);
  }
}

// The only item of a one-item list or dictionary; consumes x.
K takeOnly(K x) {
  K item = kK(x)[0];
  if (!item) return x;
  ci(item);
  cd(x);
  return item;
}

// A one-element vector as an atom; consumes x. Changed in place only when x is held once.
K atomOf(K x) {
  if (rc(x) == 1) {
    x->t = -x->t;
    return x;
  }
  K y = newK(-x->t, 1);
  if (y) std::memcpy(kV(y), kV(x), dataBytes(y));
  cd(x);
  return y;
}

}  // namespace

static bool isAtom(K x) { return x && x->t >= T_INT && x->t <= T_SYM; }

// The atom type shared by every item of the list x, or 0 when there is none.
I commonAtomType(K x) {
  K* items = kK(x);
  I n = x->n;
  if (!n || !isAtom(items[0])) return 0;
  I t = items[0]->t;
  for (I i = 1; i < n; i++)
    if (!items[i] || items[i]->t != t) return 0;
  return t;
}

// The values of a list of atoms of type t as one vector of type -t.
K gather(K x, I t) {
  I n = x->n;
  K v = newK(-t, n);
  if (!v) return nullptr;
  K* items = kK(x);
  switch (t) {
    case T_INT:
      for (I i = 0; i < n; i++) kI(v)[i] = Ik(items[i]);
      break;
    case T_FLOAT:
      for (I i = 0; i < n; i++) kF(v)[i] = Fk(items[i]);
      break;
    case T_CHAR:
      for (I i = 0; i < n; i++) kC(v)[i] = Ck(items[i]);
      break;
    case T_SYM:
      for (I i = 0; i < n; i++) kS(v)[i] = Sk(items[i]);
      break;
  }
  return v;
}

K kcloneI(K a, cS f, int n) {
  if (!a) return nullptr;
  Work work;
  K root = shell(a, work);
  if (!root) return nullptr;
  while (!work.empty()) {
    Task task = work.back();
    work.pop_back();
    bool ok = task.source->t == T_FUNC ? fillFunction(task.source, task.copy, work)
                                       : fillItems(task.source, task.copy, work);
    if (!ok) {
      cd(root);
      return nullptr;
    }
  }
  return root;
}

K collapse(K x) {
  if (!x) return nullptr;
  I t = x->t;
  if (t == T_INT) return x;
  if (x->n == 1) {
    if (t == T_LIST || t == T_DICT) return takeOnly(x);
    if (t >= 0) return x;
    return atomOf(x);
  }
  if (t == T_LIST && x->n >= 2) {
    I a = commonAtomType(x);
    if (!a) return x;
    K v = gather(x, a);
    cd(x);
    return v;
  }
  return x;
}

K delist(K x) {
  if (!x) return nullptr;
  K y = x;
  while (y->t == T_LIST && y->n == 1 && kK(y)[0]) y = kK(y)[0];
  if (y == x) return x;
  ci(y);
  cd(x);
  return y;
}

K demote(K a) {
  if (!a || a->t != T_LIST || !a->n) return a;
  I t = commonAtomType(a);
  if (!t) return a;
  if (t == T_INT && a->n == 1) return takeOnly(a);
  K v = gather(a, t);
  cd(a);
  return v;
}

K demoteToVector(K a) {
  if (!a || a->t != T_LIST || !a->n) return a;
  I t = commonAtomType(a);
  if (!t) return a;
  K v = gather(a, t);
  cd(a);
  return v;
}

K promote(K a) {
  if (!a) return nullptr;
  if (a->t == T_LIST) return ci(a);
  I t = a->t < 0 ? -a->t : a->t;
  if (t >= T_INT && t <= T_SYM) {
    I n = a->n;
    K z = newK(T_LIST, n);
    if (!z) return nullptr;
    for (I i = 0; i < n; i++)
      if (!(kK(z)[i] = element(a, t, i))) {
        cd(z);
        return nullptr;
      }
    return z;
  }
  K z = newK(T_LIST, 1);
  if (z) kK(z)[0] = ci(a);
  return z;
}

}  // namespace w
