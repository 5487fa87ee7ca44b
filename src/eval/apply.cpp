// Application of a verb or a function value to an argument list: valence, projections,
// primitive rows, lambdas in their frames and native functions.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "core/clone.h"
#include "core/functions.h"
#include "core/interrupt.h"
#include "core/state.h"
#include "core/tree.h"
#include "eval/apply.h"
#include "eval/calls.h"
#include "eval/execute.h"
#include "parse/compile.h"
#include "parse/primitives.h"
#include "verbs/find.h"
#include "verbs/verbs.h"

namespace w {

namespace {

constexpr I MAX_CALLS = MAX_NESTED_CALLS;

K slotValue(V p) { return *static_cast<K*>(p); }
bool isFunction(K x) { return x && !isRow(x) && x->t == T_FUNC; }

K argument(K args, I i) { return i < args->n ? kK(args)[i] : nullptr; }

}  // namespace

void recordApplied(V q) {
  state.where.appliedText = DT[row(q)].text;
  if (state.where.appliedCount < 127) state.where.applied[state.where.appliedCount++] = q;
}

K callDyadic(V q, K a, K b) {
  recordApplied(q);
  return fn2(DT[row(q)])(a, b);
}

namespace {

K project(K f, K args, I valenceOfF);

// A missing argument projects the verb: a derived verb holding it, applied again, or for a
// verb given three or four arguments (which a bare primitive in brackets would reach again)
// projected at once, with a place for each of them.
K projectPrimitive(V q, K args, I places) {
  K d0 = Kv();
  K code = newK(-T_SYM, 2);
  if (!OOM_CD(0, d0, code, KEND)) return nullptr;
  DerivedView(d0).code() = code;
  codeItems(code)[0] = q;
  if (places) {
    K conj = newK(T_LIST, places);  // every place empty until project fills it
    if (!conj) {
      cd(d0);
      return nullptr;
    }
    DerivedView(d0).boundArguments() = conj;
  }
  K z = places ? project(d0, args, places) : applyToArguments(&d0, args);
  cd(d0);
  return z;
}

K callPrimitive(V q, K args) {
  I n = args->n;
  K a = argument(args, 0), b = argument(args, 1), c = argument(args, 2), d = argument(args, 3);
  if (n >= 3 && DT[row(q)].arity == 3 && (!a || !b || !c)) return projectPrimitive(q, args, 3);
  // An amend without its target, @[;i;f;y], is a function of the target; a missing index
  // is nil, which selects everything.
  if (n >= 3 && (q == offsetAt || q == offsetDot) && !a) return projectPrimitive(q, args, n);
  if (n >= 3) {
    if (q == offsetWhat) return what_triadic(a, b, c);
    if (q == offsetSSR) return _ssr(a, b, c);
    if (q == offsetAt) return at_tetradic(a, b, c, d);
    if (q == offsetDot) return dot_tetradic(a, b, c, d);
    if (DT[row(q)].arity == 3) {
      recordApplied(q);
      return fn3(DT[row(q)])(a, b, c);
    }
  }
  I arity = Item{q}.arity();
  if (arity >= 2) {
    if (!a) return kerr("valence");
    if (!b) return projectPrimitive(q, args, 0);
    if (arity == 3) return kerr("valence");
    return callDyadic(q, a, b);
  }
  if (arity == 1) {
    if (!a) return nullptr;
    return fn1(DT[row(q)])(a);
  }
  return kerr("valence");
}

// The frame: a fresh entry per parameter, then per local; it stays with the function.
bool makeFrame(K f) {
  LambdaView lambda(f);
  if (lambda.frame()) return true;
  K frame = Kd();
  if (!frame) return false;
  for (K source : {lambda.parameters(), lambda.locals()}) {
    for (I i = 0; i < source->n; i++) {
      K from = DI(source, i);
      K e = newE(ES(from), ci(EV(from)));
      if (!e) {
        cd(frame);
        return false;
      }
      cd(*EAP(e));
      *EAP(e) = ci(*EAP(from));
      if (!kap(&frame, &e)) {
        cd(e);
        cd(frame);
        return false;
      }
      cd(e);
    }
  }
  lambda.frame() = frame;
  return true;
}

// Bodies made stale while an outer call of their function still runs them; they are released
// when the outermost evaluation ends. Not in state: the list owns its room and the bodies, and
// putting back a saved state would lose those a nested evaluation retired.
__thread K* retired = nullptr;
__thread I retiredCount = 0, retiredCapacity = 0;

// The compiled body is kept with the function and reused while no name it may have bound has
// changed (the tree generation it saw).
bool compileBody(K f, bool outerRunning) {
  LambdaView lambda(f);
  K cached = lambda.body();
  if (cached) {
    if (UnitView(cached).generation() == treeGeneration) return true;
    if (outerRunning) {
      if (retiredCount == retiredCapacity) {
        I capacity = retiredCapacity ? 2 * retiredCapacity : 16;
        K* grown =
            static_cast<K*>(std::realloc(retired, static_cast<size_t>(capacity) * sizeof(K)));
        if (!grown) {
          kerr("wsfull");
          return false;
        }
        retired = grown;
        retiredCapacity = capacity;
      }
      retired[retiredCount++] = cached;
    } else {
      cd(cached);
    }
    lambda.body() = nullptr;
  }
  K copy = kclone(f);
  if (!copy) return false;
  LambdaView enclosing(copy);
  if (enclosing.boundArguments()) {
    cd(enclosing.boundArguments());
    enclosing.boundArguments() = nullptr;
  }
  enclosing.setCopyDepth(lambda.copyDepth() + 1);
  K text = lambda.text();
  I savedFll =
      state.compile
          .lineLength;  // a body compiled while a line runs leaves the line's own marker alone
  K unit = wd_(kC(text), static_cast<int>(text->n), &lambda.frame(), copy);
  state.compile.lineLength = savedFll;
  cd(copy);
  if (!unit) return false;
  UnitView(unit).setGeneration(treeGeneration);
  lambda.body() = unit;
  return true;
}

bool pushRunning(K f) {
  if (callStacks.runningCount == callStacks.runningCapacity) {
    I capacity = callStacks.runningCapacity ? 2 * callStacks.runningCapacity : 64;
    K* grown = static_cast<K*>(
        std::realloc(callStacks.running, static_cast<size_t>(capacity) * sizeof(K)));
    if (!grown) return false;
    callStacks.running = grown;
    callStacks.runningCapacity = capacity;
  }
  pushRunningFunction(f);
  return true;
}

}  // namespace

// Not in the state: the stacks own their room, and a state put back by SavedState would lose
// what a nested evaluation pushed (and copy the marks each time).
__thread CallStacks callStacks __attribute__((tls_model("local-exec"))) = {};

K runningFunction() {
  return callStacks.runningCount ? callStacks.running[callStacks.runningCount - 1] : nullptr;
}

K closeOver(K f, K outer) {
  K frame = LambdaView(outer).frame();
  K copy = kclone(f);
  if (!copy || !frame) return copy;
  K own = Kd();
  if (!own) {
    cd(copy);
    return nullptr;
  }
  K params = LambdaView(copy).parameters();
  auto add = [&](S name, K value) {
    K e = newE(name, value ? ci(value) : _n());
    if (!e || !kap(&own, &e)) {
      if (e) cd(e);
      return false;
    }
    cd(e);
    return true;
  };
  bool ok = true;
  for (I i = 0; ok && i < params->n; i++) ok = add(ES(DI(params, i)), EV(DI(params, i)));
  for (I i = 0; ok && i < frame->n; i++)
    if (!DE(params, ES(DI(frame, i)))) ok = add(ES(DI(frame, i)), EV(DI(frame, i)));
  if (!ok) {
    cd(own);
    cd(copy);
    return nullptr;
  }
  LambdaView(copy).frame() = own;
  return copy;
}

namespace {

// An entry of a closure's frame given value as closeOver gives it: shared, or nil when absent,
// with no attributes.
void setEntry(K e, K value) {
  K* slot = EVP(e);
  K old = *slot;
  *slot = value ? ci(value) : _n();
  if (old) cd(old);
  K* attributes = &kK(e)[2];
  if (*attributes != NIL) {
    if (*attributes) cd(*attributes);
    *attributes = _n();
  }
}

// The kept closure's frame made again as closeOver would make it from frame now: false, with
// the frame left half made, when its names are not the ones it has.
bool refill(K kept, K frame) {
  LambdaView closure(kept);
  K own = closure.frame(), params = closure.parameters();
  if (!own || own->t != T_DICT) return false;
  I n = params->n, j = 0;
  for (I i = 0; i < n; i++, j++) {
    if (j >= own->n || ES(DI(own, j)) != ES(DI(params, i))) return false;
    setEntry(DI(own, j), EV(DI(params, i)));
  }
  for (I i = 0; i < frame->n; i++) {
    S name = ES(DI(frame, i));
    if (DE(params, name)) continue;
    if (j >= own->n || ES(DI(own, j)) != name) return false;
    setEntry(DI(own, j++), EV(DI(frame, i)));
  }
  return j == own->n;
}

}  // namespace

K closureOf(K literal, K outer) {
  LambdaView keeper(literal);
  K frame = LambdaView(outer).frame();
  K kept = keeper.keptClosure();
  if (!frame || (kept && rc(kept) != 0)) return closeOver(literal, outer);
  if (kept) {
    ci(kept);
    if (refill(kept, frame)) return kept;
    // Made for a frame of another shape: it goes, and a new one is kept.
    LambdaView(kept).keptBy() = nullptr;
    keeper.keptClosure() = nullptr;
    cd(kept);
  }
  K closure = closeOver(literal, outer);
  if (closure && LambdaView(closure).frame()) {
    keeper.keptClosure() = closure;
    LambdaView(closure).keptBy() = literal;
  }
  return closure;
}

namespace {

// A lambda returned from a call that uses x without having a parameter of that name takes
// the call's first argument as its x.
K captureArgument(K z, K first) {
  if (z->t != T_FUNC || z->n != KIND_LAMBDA || !first) return z;
  LambdaView made(z);
  K params = made.parameters(), text = made.text();
  if (!params->n || DE(params, IFP[0]) || !text ||
      !std::memchr(kC(text), 'x', static_cast<size_t>(text->n)))
    return z;
  K copy = rc(z) == 1 && made.frame() ? z : kclone(z);
  if (!copy) {
    cd(z);
    return nullptr;
  }
  LambdaView taker(copy);
  if (copy != z) {
    if (made.frame()) taker.frame() = kclone(made.frame());
    cd(z);
  }
  if (!makeFrame(copy)) {
    cd(copy);
    return nullptr;
  }
  if (DE(taker.frame(), IFP[0])) return copy;
  K e = newE(IFP[0], kclone(first));
  if (!e || !kap(&taker.frame(), &e)) {
    if (e) cd(e);
    cd(copy);
    return nullptr;
  }
  cd(e);
  if (taker.body()) {
    cd(taker.body());
    taker.body() = nullptr;
  }
  return copy;
}

// The values of a frame whose function is called again while it runs wait on the parked
// stack, so recursion moves them aside without allocating.
bool reserveParked(I more) {
  if (callStacks.parkedCount + more <= callStacks.parkedCapacity) return true;
  I capacity = callStacks.parkedCapacity ? 2 * callStacks.parkedCapacity : 256;
  while (capacity < callStacks.parkedCount + more) capacity *= 2;
  K* grown =
      static_cast<K*>(std::realloc(callStacks.parked, static_cast<size_t>(capacity) * sizeof(K)));
  if (!grown) {
    kerr("wsfull");
    return false;
  }
  callStacks.parked = grown;
  callStacks.parkedCapacity = capacity;
  return true;
}

}  // namespace

bool enterLambda(K f, K* argv, I argc, I* parked, bool move) {
  if (LambdaView(f).copyDepth() >= MAX_COPY_DEPTH || state.calls.callDepth > MAX_CALLS) {
    kerr("stack");
    return false;
  }
  if (takeInterrupt()) {
    kerr("break");
    return false;
  }
  if (!makeFrame(f)) return false;
  I parkedHere = -1;
  LambdaView lambda(f);
  if (isRunning(f)) {
    K frame = lambda.frame();
    if (!reserveParked(frame->n)) return false;
    park(frame);
    parkedHere = frame->n;
    // Locals start from their values at definition, as in a first call.
    K params = lambda.parameters(), locals = lambda.locals();
    for (I i = 0; i < locals->n && params->n + i < frame->n; i++)
      *EVP(DI(frame, params->n + i)) = ci(EV(DI(locals, i)));
  }
  if (!pushRunning(f)) {
    if (parkedHere >= 0) unpark(lambda.frame(), parkedHere);
    kerr("wsfull");
    return false;
  }
  state.calls.callDepth++;
  K frame = lambda.frame();
  K params = lambda.parameters();
  K conj = lambda.boundArguments();
  I next = 0;
  for (I i = 0; i < params->n && i < frame->n; i++) {
    bool bound = conj && i < conj->n && kK(conj)[i];
    K value = bound ? kK(conj)[i] : next < argc ? argv[next++] : nullptr;
    K* slot = EVP(DI(frame, i));
    if (*slot) cd(*slot);
    *slot = !value ? _n() : move && !bound ? value : ci(value);
  }
  if (move)
    while (next < argc) releaseValue(argv[next++]);
  *parked = parkedHere;
  return true;
}

K enterPlain(K f, K* argv, I argc, I* parkedOut) {
  // The steps one by one, which report what is wrong.
  if (!enterLambda(f, argv, argc, parkedOut, true)) {
    for (I j = 0; j < argc; j++) releaseValue(argv[j]);
    return nullptr;
  }
  K body = lambdaBody(f, *parkedOut);
  if (!body) leaveLambda(f, *parkedOut);
  return body;
}

void releaseRetiredBodies() {
  while (retiredCount) cd(retired[--retiredCount]);
}

K lambdaBody(K f, I parked) {
  if (!compileBody(f, parked >= 0)) return nullptr;
  if (state.calls.bodyDepth > MAX_BODIES) return kerr("stack");
  return LambdaView(f).body();
}

K finishBody(K f, K z, K first) {
  if (!z && state.unwind.leaving == Unwind::Error && state.display.functionErrorHook)
    state.display.functionErrorHook(&LambdaView(f).frame(), f);
  // A return ends here; so does the unwinding of the lists one was taken in, also when an
  // error followed it.
  if (state.unwind.leaving == Unwind::Return) state.unwind.leaving = Unwind::None;
  state.unwind.leavingList = 0;
  return z ? captureArgument(z, first) : z;
}

void leaveLambda(K f, I parked) { leaveCall(f, parked); }

namespace {

using Native0 = K (*)();
using Native1 = K (*)(K);
using Native2 = K (*)(K, K);
using Native3 = K (*)(K, K, K);
using Native4 = K (*)(K, K, K, K);
using Native5 = K (*)(K, K, K, K, K);
using Native6 = K (*)(K, K, K, K, K, K);
using Native7 = K (*)(K, K, K, K, K, K, K);

// A native function takes exactly its own number of arguments: a projection's bound ones in
// their places, the others from args in order. None may be missing.
K callNative(K f, K args) {
  NativeView native(f);
  K code = native.entry();
  if (!code || code->t != -T_INT || code->n < 2) return kerr("type");
  I arity = kI(code)[0];
  V address = reinterpret_cast<V>(static_cast<intptr_t>(kI(code)[1]));
  K conj = native.boundArguments();
  K a[7] = {};
  I next = 0;
  for (I i = 0; i < 7 && i < arity; i++) {
    a[i] = conj && i < conj->n && kK(conj)[i] ? kK(conj)[i] : argument(args, next++);
    if (!a[i]) return kerr("valence");
  }
  switch (arity) {
    case 0: return reinterpret_cast<Native0>(address)();
    case 1: return reinterpret_cast<Native1>(address)(a[0]);
    case 2: return reinterpret_cast<Native2>(address)(a[0], a[1]);
    case 3: return reinterpret_cast<Native3>(address)(a[0], a[1], a[2]);
    case 4: return reinterpret_cast<Native4>(address)(a[0], a[1], a[2], a[3]);
    case 5: return reinterpret_cast<Native5>(address)(a[0], a[1], a[2], a[3], a[4]);
    case 6: return reinterpret_cast<Native6>(address)(a[0], a[1], a[2], a[3], a[4], a[5]);
    case 7: return reinterpret_cast<Native7>(address)(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    default: return nullptr;
  }
}

// A copy of f with its missing arguments filled from args, left to right.
K project(K f, K args, I valenceOfF) {
  K copy = kclone(f);
  if (!copy) return nullptr;
  K& bound = CallableView(copy).boundArguments();
  K conj = bound;
  if (!conj) {
    I slots = valenceOfF;
    if (f->n == KIND_DERIVED) {
      V first = DerivedView(f).items()[0];
      if ((first == offsetAt || first == offsetDot || first == offsetWhat) && args->n != 4)
        slots = 2;
    }
    conj = newK(0, slots);
    if (!conj) {
      cd(copy);
      return nullptr;
    }
    bound = conj;
  }
  I next = 0;
  for (I i = 0; i < conj->n && next < args->n; i++) {
    if (kK(conj)[i]) continue;
    K value = kK(args)[next++];
    kK(conj)[i] = value ? ci(value) : nullptr;
  }
  return copy;
}

K callFunction(K f, K args, I valenceOfF) {
  // A derived verb ending in an adverb is used monadically or dyadically (sum 1 2 3, 10 +/ x):
  // given fewer arguments it is applied, and only an explicitly missing one projects it.
  bool adverbEnded = false;
  if (f->n == KIND_DERIVED && !DerivedView(f).boundArguments()) {
    V* items = DerivedView(f).items();
    I count = 0;
    while (items[count]) count++;
    adverbEnded = count > 0 && Item{items[count - 1]}.isAdverb();
  }
  bool missing = args->n < valenceOfF && !adverbEnded;
  for (I i = 0; i < args->n; i++)
    if (!kK(args)[i]) missing = true;
  if (missing) return project(f, args, valenceOfF);
  switch (f->n) {
    case KIND_NATIVE: return callNative(f, args);
    case KIND_LAMBDA: return callLambdaFramed(f, kK(args), args->n);
    case KIND_DERIVED: {
      DerivedView derived(f);
      K conj = derived.boundArguments();
      V* items = derived.items();
      if (!conj) {
        // Two arguments to a verb ending in an adverb are its left and right: f/[3;x] is 3 f/ x.
        I count = 0;
        while (items[count]) count++;
        if (count >= 2 && args->n == 2 && Item{items[count - 1]}.isAdverb() && kK(args)[0] &&
            kK(args)[1])
          return applyDerived(kK(args)[0], &items[count - 1], kK(args)[1]);
        return evaluateRightToLeft(items, args);
      }
      K filled = newK(0, conj->n);
      if (!filled) return nullptr;
      I next = 0;
      for (I i = 0; i < conj->n; i++) {
        K value = kK(conj)[i] ? kK(conj)[i] : argument(args, next++);
        kK(filled)[i] = value ? ci(value) : nullptr;
      }
      K z;
      I count = 0;
      while (items[count]) count++;
      // A projection of a verb ending in an adverb was made by brackets, f/[a;], and is filled
      // as their form: f/[a;b] folds b from a, where a statement would read f as applied alone.
      bool bracketed = count > 0 && Item{items[count - 1]}.isAdverb();
      if (state.calls.projecting || bracketed) {
        z = applyBracketed(&items[count - 1], filled);
      } else {
        z = evaluateRightToLeft(items, filled);
      }
      cd(filled);
      return z;
    }
    default: return nullptr;
  }
}

}  // namespace

K applyFromStatement(K f, K* argv, I argc) {
  if (state.calls.callDepth > MAX_CALLS) return kerr("stack");
  state.calls.callDepth++;
  K z = callLambdaFramed(f, argv, argc);
  state.calls.callDepth--;
  return z;
}

K applyToArguments(V q, K g) {
  if (!g) return nullptr;
  if (!isRow(q) && !slotValue(q)) return nullptr;
  // A general list is used as it is; anything else becomes one for the call.
  K args = g->t == T_LIST ? g : promote(g);
  if (!args) return nullptr;
  bool owned = args != g;
  auto drop = [&] {
    if (owned) cd(args);
  };
  K held = isRow(q) ? nullptr : slotValue(q);
  K fn = isFunction(held) ? held : nullptr;  // held when it is a function
  // A derived verb that is a bare primitive applies as the primitive itself, so that f[a;b;c]
  // reaches the three- and four-argument forms of @ . ? and _ssr, and @[x;i] indexes as x@i
  // does (by the valence of its longest form it would be a projection).
  bool twoGiven = args->n == 2 && kK(args)[0] && kK(args)[1];
  if (fn && fn->n == KIND_DERIVED && !DerivedView(fn).boundArguments() &&
      (args->n >= 3 || twoGiven)) {
    V* items = DerivedView(fn).items();
    if (items[0] && isRow(items[0]) && !items[1] && Item{items[0]}.arity()) {
      drop();
      return applyToArguments(items[0], g);
    }
  }
  // A derived verb that only wraps data indexes it.
  if (fn && fn->n == KIND_DERIVED) {
    V* items = DerivedView(fn).items();
    if (items[0] && !isRow(items[0]) && items[1] && !items[2]) {
      K data = slotValue(items[0]);
      if (data && data->t == T_LIST) {
        K z = dot(data, args);
        drop();
        return z;
      }
      if (items[1] == offsetDot && g->t == T_LIST && args->n) {
        K z = dot(data, kK(args)[0]);
        drop();
        return z;
      }
    }
  }
  I n = args->n;
  I v = valence(q);
  // f[] passes nil: a function without parameters takes it as no argument at all.
  if (v == 0 && fn && (fn->n == KIND_LAMBDA || fn->n == KIND_NATIVE) && n == 1 && kK(args)[0] &&
      kK(args)[0]->t == T_NIL)
    n = 0;
  // A function under an adverb may take a left argument too, and a function of three or more
  // parameters that many in brackets; a projection of it takes only what its bound arguments
  // leave open, as valence counts.
  if (fn && fn->n == KIND_DERIVED && !DerivedView(fn).boundArguments()) {
    V first = DerivedView(fn).items()[0];
    if (first && !isRow(first) && isFunction(slotValue(first)) && v < 2) v = 2;
  }
  // A composition ending in a value and the dyadic @ . or ? (f@, |/#:'f@) is applied to one
  // argument as 2+ is: the longer forms of those verbs are reached only through brackets.
  if (n == 1 && v > 1 && kK(args)[0] && fn && fn->n == KIND_DERIVED &&
      !DerivedView(fn).boundArguments()) {
    V* items = DerivedView(fn).items();
    I m = 0;
    while (items[m]) m++;
    V last = m >= 2 ? items[m - 1] : nullptr;
    if ((last == offsetAt || last == offsetDot || last == offsetWhat) && !isRow(items[m - 2]))
      v = 1;
  }
  if (n > v) {
    bool noun = held && !fn;
    if (fn && fn->n != KIND_DERIVED && n >= 2 && kK(args)[0] && kK(args)[0]->t == T_CHAR) {
      K joined = collapse(ci(args));
      K single = joined ? enlist(joined) : nullptr;
      if (joined) cd(joined);
      drop();
      if (!single) return nullptr;
      args = single;
      owned = true;
      n = args->n;
    } else if (!noun) {
      drop();
      return kerr("valence");
    }
  }
  K z;
  if (isRow(q)) z = callPrimitive(q, args);
  else if (!isFunction(held)) z = dot(held, args);
  else z = callFunction(held, args, v);
  drop();
  return z;
}

}  // namespace w
