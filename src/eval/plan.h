// The compiled form of a unit that the executor runs: a tree of nodes over the unit's items,
// each statement's shape decided once. Shared by the executor and the integer code made from it.
#pragma once

#include <cstdint>

#include "core/functions.h"
#include "core/k.h"
#include "core/state.h"
#include "parse/primitives.h"
#include "verbs/arith.h"

namespace w {

enum NodeKind : int32_t {
  N_VAR,      // a slot: its value (a compiled unit in it runs)
  N_BRACKET,  // a slot holding f[…]
  N_CONTROL,  // a slot holding :[…], if, while or do
  N_DYAD,     // x v y with v a dyadic primitive
  N_MONAD,    // v y with v a monadic primitive
  N_CALL,     // f y, f a value applied to y
  N_ASSIGN,   // a:y
  N_MODIFY,   // a v:y
  N_LIST,     // a slot holding (a;b;…), its statements nodes of this plan
  N_DERIVED,  // a verb or value with adverbs applied: v/ y, f' y, x v/ y, x f' y
  N_RETURN,   // :y, a statement leaving the function with y
  N_JOIN,     // x:x,y, which grows x where it stands when only x holds it
  N_EX1,      // a statement in the general machinery
  N_EX2,      // the rest of a statement in the general machinery
};

enum FastOp : int32_t {
  OP_NONE,
  OP_PLUS,
  OP_MINUS,
  OP_TIMES,
  OP_LESS,
  OP_MORE,
  OP_EQUAL,
  OP_MOD,
  OP_DIVIDE
};

// The forms of a derived verb applied.
enum DerivedForm : int32_t { DF_VERB, DF_VALUE, DF_DYAD };

// A monadic primitive whose atom form the runner computes itself.
enum MonadOp : int32_t { MOP_NONE, MOP_FLOOR, MOP_COUNT };

struct PlanNode {
  // One cache line: the runner reads several nodes for every call it makes.
  int8_t kind;
  int8_t op;             // FastOp of a dyad or modified assignment, MonadOp of a monad,
                         // DerivedForm of a derived verb (nargs its adverbs); for a
                         // bracket or a list, whether a return inside its items stops it
  int8_t shape;          // which of the runner's quick ways can take it, decided once
  int8_t sepAfter;       // a lone slot followed by a separator
  int8_t simple;         // a dyad of two plain slots, or an integer changed by one
  int8_t statementRoot;  // the whole of a statement of the unit
  int8_t selfReference;  // the function applied is _f, which the running code itself holds
  int32_t left;          // the operand node of a dyad or call; for a while or do, where its
                         // loop code's room starts (right: how large it is; simple: its CodeState)
  int32_t right;         // the right argument or right side
  int32_t args;          // bracket: its first argument statement, and their number
  int32_t nargs;
  V* at;     // where the node's items start
  K* slot;   // the slot of its first item (or of a dyad's left side)
  K* slot2;  // a simple dyad: the slot of its right side
  K unit;    // bracket or control form: the unit it was made from
  union {
    K code;   // a control form or list whose statements are nodes of this plan: its items
    cS text;  // a dyad or modified assignment: its verb's text, for the error location
  };
};
static_assert(sizeof(PlanNode) == 64);

// A node's shape, decided when the plan is made: the way the runner takes it.
enum Shape : int32_t {
  S_OTHER,
  S_VAR,         // a slot
  S_DYAD_SLOTS,  // a fast dyad of two plain slots
  S_GROW,        // x,:y or x:x,y with y a plain slot
  S_CHANGE,      // a statement changing a variable by a fast verb and a plain slot
  S_BRACKET,
  S_CONTROL,
  S_DYAD,    // any other fast dyad
  S_CALL,    // f y
  S_ASSIGN,  // any other a:y or a v:y
};

struct Stmt {
  int32_t start;  // item index in the unit
  int32_t root;   // its node
  V* at;
};

struct PlanHeader {
  K code;  // the item vector it was made from
  int32_t statements, argumentStatements, nodes;
  int32_t argumentsAt, nodesAt;  // byte offsets from the header, so a call finds them at once
  // A lambda's body: the calls of the lambda running it with their one parameter held aside by
  // the call itself. A unit is the body of one lambda and its items never change, so while
  // this counts, the lambda runs.
  int32_t heldCalls;
  // Integer code (eval/intcode.h): the room kept for it after the nodes, none where the body
  // has a shape it cannot take, and whether it is made.
  int32_t codeAt, codeRoom;
  int8_t codeState;   // CodeState
  int8_t codeParams;  // the lambda's parameters, each an integer
  // Whether the code assigns a parameter or local, so needs registers of its own.
  int8_t codeStores;
  // Calls it gave back for a reason that may pass (a limit, a callee not ready).
  int8_t codeGivenBack;
  // Loop code (eval/intcode.h): the room after the integer code where the while and do forms
  // of integer work keep theirs, each at its node's left for its right operations; 0 for none.
  int32_t loopAt;
};

enum CodeState : int8_t { CODE_UNTRIED, CODE_READY, CODE_NONE };

// An operation of integer code (eval/intcode.cpp).
struct IntOp {
  uint8_t code;             // what it does, with where a verb finds its operands
  uint8_t left, right;      // the parameters a verb reads; a call's number of arguments
  int32_t target;           // a jump's operation
  I leftValue, rightValue;  // the integers a verb reads from literals
  K* slot;                  // a slot read; a call's function; the slot a call's unit stays in
  K unit;                   // the unit that slot holds while the code is current
  V verb;                   // a verb, for the trail of verbs applied, and its text
  cS text;
};

constexpr int32_t MAX_BRACKET_ARGS = 8;

PlanHeader* makePlan(K x);

// The items of a list in parentheses with no empty statement, which the runner builds itself.
inline bool filledList(V* items) {
  bool filled = !Item{items[0]}.endsStatement();
  for (I i = 0; filled && items[i]; i++)
    if (Item{items[i]}.isSeparator() && Item{items[i + 1]}.endsStatement()) filled = false;
  return filled;
}
// Whether a return inside the list's items stops the list, as the general list decides it.
inline bool stopsAtReturn(V* items) {
  return items[0] == offsetColon || (items[1] && items[2] && Item{items[2]}.isSeparator());
}

// The unit's plan, made on its first run and again if its items were replaced.
[[gnu::always_inline]] inline PlanHeader* planOf(K x) {
  UnitView unit(x);
  K cached = unit.plan();
  if (cached && reinterpret_cast<PlanHeader*>(kC(cached))->code == unit.code())
    return reinterpret_cast<PlanHeader*>(kC(cached));
  return makePlan(x);
}

inline Stmt* statementsOf(PlanHeader* h) { return reinterpret_cast<Stmt*>(h + 1); }
inline Stmt* argumentsOf(PlanHeader* h) {
  return reinterpret_cast<Stmt*>(reinterpret_cast<char*>(h) + h->argumentsAt);
}
inline PlanNode* nodesOf(PlanHeader* h) {
  return reinterpret_cast<PlanNode*>(reinterpret_cast<char*>(h) + h->nodesAt);
}

// The verb of a dyad or modified assignment joins the applied trail, as the primitive call
// records it; the plan keeps its text.
[[gnu::always_inline]] inline void recordVerb(const PlanNode& n) {
  state.where.appliedText = n.text;
  if (state.where.appliedCount < 127) state.where.applied[state.where.appliedCount++] = n.at[1];
}

[[gnu::always_inline]] inline I compute(int32_t op, I a, I b) {
  switch (op) {
    case OP_PLUS: return static_cast<I>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
    case OP_MINUS: return static_cast<I>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
    case OP_TIMES: return static_cast<I>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
    case OP_LESS: return a < b;
    case OP_MORE: return a > b;
    case OP_EQUAL: return a == b;
    case OP_MOD: return modInteger(a, b);
    default: return divideIntegers(a, b);
  }
}

}  // namespace w
