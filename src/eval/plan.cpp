// The plan's compiler: a unit's items made once into a tree of nodes, each statement's
// shape decided when it is made.

#include "eval/plan.h"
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
#include "eval/signal.h"
#include "parse/compile.h"
#include "parse/primitives.h"
#include "parse/recur.h"
#include "verbs/arith.h"
#include "verbs/compare.h"
#include "verbs/shape.h"
#include "verbs/verbs.h"

namespace w {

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
  int32_t general(int8_t kind, V* at) {
    PlanNode n{};
    n.kind = kind;
    n.at = at;
    return add(n);
  }
  // A derived verb applied in the given form, its adverbs starting after at's first item (or
  // first two), its operand node left (DF_DYAD) and its argument right.
  int32_t derived(DerivedForm form, I adverbs, V* at, int32_t left, int32_t right) {
    PlanNode n{};
    n.kind = N_DERIVED;
    n.op = static_cast<int8_t>(form);
    n.nargs = static_cast<int32_t>(adverbs);
    n.at = at;
    n.left = left;
    n.right = right;
    return add(n);
  }
};

I itemsOfStatement(V* v) {
  I n = 0;
  while (!Item{v[n]}.endsStatement()) n++;
  return n;
}

}  // namespace

FastOp fastOp(V verb) {
  if (!isRow(verb) || Item{verb}.arity() != 2) return OP_NONE;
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

namespace {

// n is the number of items from there to the end of the statement, counted once by the caller:
// counting again at every level made long statements quadratic to compile.
int32_t compileStatement(Builder& b, V* w, I n);
int32_t compileRest(Builder& b, V* v, I n);

// The argument statements of u, a bracket application f[…] of a single slot, when every one is
// a plain value (none empty, none a return) and they are few enough to pass in place.
bool plainArguments(K u, std::vector<V*>* starts) {
  if (!u || u->t != T_FUNC || u->n != KIND_UNIT || !UnitView(u).bracketArguments() ||
      !UnitView(u).code())
    return false;
  V* fi = UnitView(u).items();
  UnitView conj(UnitView(u).bracketArguments());
  V* ai = conj.code() ? conj.items() : nullptr;
  if (!isSlot(fi[0]) || fi[1] || !ai || !ai[0] || (ai[0] == offsetColon && isSlot(ai[1])))
    return false;
  starts->assign(1, ai);
  for (I n = 0; ai[n]; n++)
    if (Item{ai[n]}.isSeparator()) starts->push_back(ai + n + 1);
  if (starts->size() > static_cast<size_t>(MAX_BRACKET_ARGS)) return false;
  for (V* w : *starts)
    if (Item{*w}.endsStatement() || (w[0] == offsetColon && isSlot(w[1]))) return false;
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
    b.arguments[static_cast<size_t>(node.args + j)].root =
        compileStatement(b, w, itemsOfStatement(w));
  }
}

// u is f[] with f a single slot.
bool emptyBracket(K u) {
  if (!u || u->t != T_FUNC || u->n != KIND_UNIT || !UnitView(u).bracketArguments() ||
      !UnitView(u).code())
    return false;
  V* fi = UnitView(u).items();
  UnitView conj(UnitView(u).bracketArguments());
  return isSlot(fi[0]) && !fi[1] && conj.code() && !conj.items()[0];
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
    node.op = ai[0] == offsetColon || (ai[1] && ai[2] && Item{ai[2]}.isSeparator());
    node.sepAfter = at[1] != nullptr;
    compileArguments(b, node, starts);
    node.left = b.arguments[static_cast<size_t>(node.args)].root;  // the first, taken at once
    return b.add(node);
  }
  PlanNode node{};
  node.kind =
      u && u->t == T_FUNC && u->n >= KIND_CONDITIONAL && u->n <= KIND_DO && UnitView(u).code()
          ? N_CONTROL
          : N_VAR;
  // A list of statements in parentheses, none empty, or the empty list.
  if (u && u->t == T_FUNC && u->n == KIND_UNIT && !UnitView(u).bracketArguments() &&
      UnitView(u).code()) {
    V* items = UnitView(u).items();
    if (!items[0]) {
      node.kind = N_LIST;
      node.code = UnitView(u).code();
      node.unit = u;
      node.at = at;
      node.sepAfter = at[1] != nullptr;
      return b.add(node);  // no statements: nargs is 0
    }
    if (filledList(items)) {
      node.kind = N_LIST;
      node.op = stopsAtReturn(items);
    }
  }
  node.unit = u;
  node.at = at;
  node.sepAfter = at[1] != nullptr;
  if (node.kind == N_CONTROL || node.kind == N_LIST) {
    // Its statements become nodes here, run in place of its own plan.
    V* items = UnitView(u).items();
    std::vector<V*> starts{items};
    for (I i = 0; items[i]; i++)
      if (Item{items[i]}.isSeparator()) starts.push_back(items + i + 1);
    node.code = UnitView(u).code();
    node.args = static_cast<int32_t>(b.arguments.size());
    node.nargs = static_cast<int32_t>(starts.size());
    if (node.kind == N_CONTROL) node.left = static_cast<int32_t>(b.nodes.size());  // its nodes'
    b.inlined.push_back(u);
    for (V* w : starts) b.arguments.push_back(Stmt{static_cast<int32_t>(w - items), -1, w});
    for (int32_t j = 0; j < node.nargs; j++) {
      int32_t root = compileStatement(b, starts[static_cast<size_t>(j)],
                                      itemsOfStatement(starts[static_cast<size_t>(j)]));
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
    if (n >= 2 && Item{e0}.isVerbOrAdverb() && !adverbRun(v, 1) && e0 != item(rowReverse)) {
      int32_t right = compileRest(b, v + 1, n - 1);
      PlanNode node{};
      node.kind = N_MONAD;
      Fn1 f = fn1(DT[row(e0)]);
      node.op = f == floor_verb ? MOP_FLOOR : f == count ? MOP_COUNT : MOP_NONE;
      node.at = v;
      node.right = right;
      return b.add(node);
    }
    if (I adverbs;
        n >= 2 && Item{e0}.isVerbOrAdverb() && (adverbs = adverbRun(v, 1)) > 0 && n > 1 + adverbs) {
      // v/ y: the verb with its adverbs applied to what follows.
      int32_t right = compileRest(b, v + 1 + adverbs, n - 1 - adverbs);
      return b.derived(DF_VERB, adverbs, v, 0, right);
    }
    return b.general(N_EX2, v);
  }
  if (n == 1) return compileOperand(b, v);
  V e1 = v[1];
  if (e1 == offsetColon || (isRow(e1) && v[2] == offsetColon)) {
    bool modified = e1 != offsetColon;
    // x:x,y goes to the general assignment, which grows x where it stands.
    if (Item{e1}.isAdverb() || e0 == static_cast<V>(&NIL) || (modified && Item{e1}.arity() != 2))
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
    if (std::vector<V*> starts;
        plainArguments(holder, &starts) && UnitView(holder).items()[0] != &NIL) {
      size_t from = b.nodes.size();
      compileArguments(b, node, starts);
      for (size_t j = from; j < b.nodes.size(); j++)
        if (b.nodes[j].kind == N_CONTROL || b.nodes[j].kind == N_EX1 || b.nodes[j].kind == N_EX2)
          node.nargs = 0;
      if (node.nargs) node.unit = holder;
    }
    // x,:y with y a plain variable is simple too: the runner appends an atom itself.
    node.simple = modified && (node.op || e1 == offsetJoin) &&
                  b.nodes[static_cast<size_t>(node.right)].kind == N_VAR;
    return b.add(node);
  }
  if (Item{e1}.isAdverb()) {
    // f' y: a value with its adverbs applied to what follows.
    I run = adverbRun(v, 1);
    if (n <= 1 + run) return b.general(N_EX2, v);
    return b.derived(DF_VALUE, run, v, 0, compileRest(b, v + 1 + run, n - 1 - run));
  }
  I adverbs = adverbRun(v, 2);
  bool dyadicVerb = isRow(e1) && Item{e1}.arity() == 2;
  if (adverbs > 0 && n > 2 + adverbs) {
    // x v/ y and x f' y: the right side, the verb's value, then the left side.
    int32_t right = compileRest(b, v + 2 + adverbs, n - 2 - adverbs);
    int32_t left = compileOperand(b, v);
    b.nodes[static_cast<size_t>(left)].sepAfter = 0;
    return b.derived(DF_DYAD, adverbs, v, left, right);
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
  if (Item{last}.isVerbOrAdverb() && !(count > 1 && last == offsetColon))
    return b.general(N_EX1, w);
  return compileRest(b, w, n);
}

// The key of the unit's constant whose value slot is slot (the empty symbol for a literal), or
// null when slot is no constant of the unit: a variable, or the attributes of a name ending in
// a dot, whose neighbour is a value rather than a key.
S constantKey(K unit, K* slot) {
  K locals = unit && unit->t == T_FUNC ? UnitView(unit).constants() : nullptr;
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
  UnitView view(x);
  K code = view.code();
  K cached = view.plan();
  if (!code) return reinterpret_cast<PlanHeader*>(kerr("type"));
  Builder b;
  V* v = codeItems(code);
  I start = 0;
  for (I i = 0;; i++) {
    if (!Item{v[i]}.endsStatement()) continue;
    b.statements.push_back(Stmt{static_cast<int32_t>(start), -1, v + start});
    if (!v[i]) break;
    start = i + 1;
  }
  for (size_t s = 0; s < b.statements.size(); s++) {
    b.statements[s].root =
        compileStatement(b, b.statements[s].at, itemsOfStatement(b.statements[s].at));
    b.nodes[static_cast<size_t>(b.statements[s].root)].statementRoot = 1;
  }
  // The unit's own constants by slot, so that each variable node is told from them at once.
  std::unordered_map<K*, S> constants;
  b.inlined.push_back(x);
  for (K unit : b.inlined)
    if (K locals = UnitView(unit).constants();
        locals && (locals->t == T_LIST || locals->t == T_DICT))
      for (I i = 0; i < locals->n; i++) constants.emplace(EVP(DI(locals, i)), ES(DI(locals, i)));
  for (PlanNode& n : b.nodes) {
    n.slot = isSlot(n.at[0]) ? static_cast<K*>(n.at[0]) : nullptr;
    if ((n.kind == N_DYAD || n.kind == N_MODIFY) && isRow(n.at[1])) n.text = DT[row(n.at[1])].text;
    if (n.kind == N_BRACKET) {
      // The applied value's slot, when it is a variable: a literal there may need a closure.
      K* f = static_cast<K*>(UnitView(n.unit).items()[0]);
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
    n.shape = n.kind == N_VAR                         ? S_VAR
              : n.kind == N_BRACKET                   ? S_BRACKET
              : n.kind == N_CONTROL                   ? S_CONTROL
              : n.kind == N_DYAD && n.op && !n.simple ? S_DYAD
              : n.kind == N_CALL                      ? S_CALL
              : !n.simple                             ? S_OTHER
              : n.kind == N_DYAD                      ? S_DYAD_SLOTS
              : !n.op                                 ? S_GROW
              : n.statementRoot                       ? S_CHANGE
                                                      : S_OTHER;
    if (n.shape == S_OTHER && (n.kind == N_ASSIGN || n.kind == N_MODIFY)) n.shape = S_ASSIGN;
  }
  // Each node and statement gives at most two operations (a value and its store, a test and
  // its jump).
  size_t codeRoom = canHoldIntegerCode(b.nodes.data(), static_cast<I>(b.nodes.size()))
                        ? 2 * (b.nodes.size() + b.arguments.size() + b.statements.size()) + 2
                        : 0;
  // A while or do loop of integer work keeps room for loop code of its own.
  size_t loopRoom = 0;
  for (size_t i = 0; i < b.nodes.size(); i++) {
    PlanNode& n = b.nodes[i];
    if (n.kind != N_CONTROL) continue;
    int32_t from = n.left;
    n.left = n.right = 0;
    I kind = n.unit->n;
    I count = static_cast<I>(i) - from;
    if ((kind == KIND_WHILE || kind == KIND_DO) && canHoldLoopCode(b.nodes.data() + from, count)) {
      n.left = static_cast<int32_t>(loopRoom);
      n.right = static_cast<int32_t>(loopCodeRoom(count));
      loopRoom += static_cast<size_t>(n.right);
    }
  }
  size_t bytes = sizeof(PlanHeader) + (b.statements.size() + b.arguments.size()) * sizeof(Stmt) +
                 b.nodes.size() * sizeof(PlanNode) + (codeRoom + loopRoom) * sizeof(IntOp);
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
  h->loopAt = loopRoom ? h->nodesAt + static_cast<int32_t>(b.nodes.size() * sizeof(PlanNode) +
                                                           codeRoom * sizeof(IntOp))
                       : 0;
  h->codeRoom = static_cast<int32_t>(codeRoom);
  h->codeState = codeRoom ? CODE_UNTRIED : CODE_NONE;
  h->codeParams = h->codeStores = h->codeGivenBack = 0;
  auto* st = reinterpret_cast<Stmt*>(h + 1);
  if (!b.statements.empty())
    std::memcpy(st, b.statements.data(), b.statements.size() * sizeof(Stmt));
  if (!b.arguments.empty())
    std::memcpy(st + h->statements, b.arguments.data(), b.arguments.size() * sizeof(Stmt));
  if (!b.nodes.empty())
    std::memcpy(st + h->statements + h->argumentStatements, b.nodes.data(),
                b.nodes.size() * sizeof(PlanNode));
  if (cached) cd(cached);
  view.plan() = plan;
  return h;
}

}  // namespace w
