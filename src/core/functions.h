// Typed views of a function object: one per kind, each slot under a name that says what it holds
// for that kind. A slot number means different things by kind (CACHE_TREE is a lambda's frame
// and a unit's plan), so code reads a slot through the view of the kind it knows it holds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/k.h"

namespace w {

// A view is the object's address and nothing else; its accessors are the very loads kVK makes,
// inline. Checked builds (W_CHECK_KINDS) stop at a view made of a function of another kind; in
// the others the test is dead code, which the compiler drops.
inline void expectKind([[maybe_unused]] K f, [[maybe_unused]] bool right,
                       [[maybe_unused]] cS view) {
#ifdef W_CHECK_KINDS
  if (!right) {
    std::fprintf(stderr, "a function of kind %lld read as %s\n", static_cast<long long>(f->n),
                 view);
    std::abort();
  }
#endif
}

inline bool isUnitKind(I kind) {
  return kind == KIND_UNIT || (kind >= KIND_CONDITIONAL && kind <= KIND_DO);
}
// Derived verbs, native functions and lambdas: the kinds that are values, called and projected.
inline bool isCallableKind(I kind) { return kind >= KIND_DERIVED && kind <= KIND_LAMBDA; }

// Any function object. What every kind keeps the same way.
struct FunctionView {
  K f;
  explicit FunctionView(K function) : f(function) {}
  I kind() const { return f->n; }
  // CONTeXT: the interned name of the directory that was current when the function was made;
  // a lambda's body resolves its global names relative to it. Not a counted reference.
  S directory() const { return static_cast<S>(kV(f)[CONTeXT]); }
  void setDirectory(S d) const { kV(f)[CONTeXT] = d; }
  // A slot by number, for the code that builds, copies or releases a function object whatever
  // its kind (Kv, the copy): everything else names the slot through the view of its kind.
  K& slot(int s) const { return kVK(f, s); }
  // The two words that are no references, the directory and DEPTH (a lambda's copy depth, a
  // unit's generation), copied from another function of the same kind.
  void copyPlainWords(FunctionView from) const {
    kV(f)[CONTeXT] = kV(from.f)[CONTeXT];
    kV(f)[DEPTH] = kV(from.f)[DEPTH];
  }
};

// A compiled unit (a line, a parenthesis, a bracket, a lambda's body) or the body of a control
// form :[...], if[...], while[...], do[...], whose kind is its mode.
struct UnitView : FunctionView {
  explicit UnitView(K function) : FunctionView(function) {
    expectKind(f, isUnitKind(f->n), "a unit");
  }
  // CODE: the items, a symbol vector ended by a null item (core/items.h says what an item is).
  K& code() const { return kVK(f, CODE); }
  V* items() const { return reinterpret_cast<V*>(kS(code())); }
  // LOCALS: the unit's constants, a dictionary of entries (anonymous, but for _f) whose value
  // slots its items point at: literals, function literals, nested units.
  K& constants() const { return kVK(f, LOCALS); }
  // CONJ: for a bracket application f[...], the unit of the argument list, the code being f and
  // the adverbs between; null for any other unit.
  K& bracketArguments() const { return kVK(f, CONJ); }
  // CACHE_TREE: the plan, a character vector holding the unit's compiled form (eval/plan.h),
  // made on the first run and made again when the code is replaced; null before.
  K& plan() const { return kVK(f, CACHE_TREE); }
  // DEPTH: for a lambda's body, the tree generation it was compiled in; unused by other units.
  I generation() const { return static_cast<I>(reinterpret_cast<intptr_t>(kV(f)[DEPTH])); }
  void setGeneration(I g) const { kV(f)[DEPTH] = reinterpret_cast<V>(static_cast<intptr_t>(g)); }
};

// A function that is a value: it can be projected, its missing arguments bound in a copy.
struct CallableView : FunctionView {
  explicit CallableView(K function) : FunctionView(function) {
    expectKind(f, isCallableKind(f->n), "a callable function");
  }
  // CONJ: a projection's bound arguments, a general list with a null item for each argument
  // still missing; null when the function is no projection.
  K& boundArguments() const { return kVK(f, CONJ); }
};

// A derived verb: a train of items ending in a verb or an adverb (+/, 2+, f', a bare row).
struct DerivedView : CallableView {
  explicit DerivedView(K function) : CallableView(function) {
    expectKind(f, f->n == KIND_DERIVED, "a derived verb");
  }
  // CODE: the items, as a unit's.
  K& code() const { return kVK(f, CODE); }
  V* items() const { return reinterpret_cast<V*>(kS(code())); }
  // LOCALS: anonymous entries holding the nouns captured when the verb was formed; the items
  // that are no rows point at their value slots.
  K& captured() const { return kVK(f, LOCALS); }
};

// A native function loaded from a library (or a reader of a niladic name).
struct NativeView : CallableView {
  explicit NativeView(K function) : CallableView(function) {
    expectKind(f, f->n == KIND_NATIVE, "a native function");
  }
  // CODE: an integer vector, the valence and then the entry address.
  K& entry() const { return kVK(f, CODE); }
};

// A lambda {...}.
struct LambdaView : CallableView {
  explicit LambdaView(K function) : CallableView(function) {
    expectKind(f, f->n == KIND_LAMBDA, "a lambda");
  }
  // CODE: the body's source text, a character vector (what $ shows between braces).
  K& text() const { return kVK(f, CODE); }
  // PARAMS: a dictionary of one entry per parameter, in order: [a;b] as given, else the x, y,
  // z the body uses.
  K& parameters() const { return kVK(f, PARAMS); }
  // LOCALS: a dictionary of one entry per local the body assigns, with its value at definition.
  K& locals() const { return kVK(f, LOCALS); }
  // CACHE_WD: the compiled body, a unit bound to the frame's slots; null before the first call.
  K& body() const { return kVK(f, CACHE_WD); }
  // CACHE_TREE: the frame, a dictionary of one entry per parameter and then per local (and, in
  // a closure, the variables it sees); made at the first call and kept, so locals keep their
  // last values.
  K& frame() const { return kVK(f, CACHE_TREE); }
  // CACHE_CLOSURE: for a literal met while another lambda runs, the closure it made last; not
  // a counted reference.
  K& keptClosure() const { return kVK(f, CACHE_CLOSURE); }
  // KEPT_FOR: for that closure, the literal that keeps it; not a counted reference.
  K& keptBy() const { return kVK(f, KEPT_FOR); }
  // DEPTH: how many copies deep this is of a function compiled for its own body (each body is
  // compiled with a copy of its function as the enclosing one); a call stops at a limit.
  I copyDepth() const { return static_cast<I>(reinterpret_cast<intptr_t>(kV(f)[DEPTH])); }
  void setCopyDepth(I d) const { kV(f)[DEPTH] = reinterpret_cast<V>(static_cast<intptr_t>(d)); }
};

}  // namespace w
