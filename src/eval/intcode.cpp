// Integer code, made from a lambda's plan on the first call that could use it and kept in the
// plan's room; separate from the executor because it has no objects to manage.
#include "eval/intcode.h"

#include "core/interrupt.h"
#include "core/stack.h"
#include "eval/calls.h"

namespace w {

namespace {

// Where a verb's operand is: a parameter, a literal integer, or the top of the operand stack.
// The verbs' operation codes are laid out by verb, then by the places of the left and right
// operands, so that each combination has its own handler.
enum Place : uint8_t { AT_PARAM, AT_LITERAL, AT_STACK, PLACES };
constexpr int VERB_FORMS = PLACES * PLACES;
constexpr int VERBS = 8;  // the FastOps, OP_PLUS to OP_DIVIDE

enum IntOpCode : uint8_t {
  IC_PARAM = VERBS * VERB_FORMS,  // push a parameter
  IC_LITERAL,                     // push a literal integer
  IC_SLOT,                        // push the integer a slot holds
  IC_JUMP_ZERO,                   // pop; jump where it is 0
  IC_JUMP,
  IC_SELF,     // _f[…]: the arguments, first on top, replaced by the value of this code for them
  IC_BRACKET,  // f[…]: the same for another lambda
  IC_CALL,     // f y
  IC_RETURN,
  IC_COUNT,
};

uint8_t verbCode(int op, Place left, Place right) {
  return static_cast<uint8_t>((op - OP_PLUS) * VERB_FORMS + left * PLACES + right);
}

constexpr int MAX_CODE_STACK = 16;

IntOp* opsOf(PlanHeader* h) {
  return reinterpret_cast<IntOp*>(reinterpret_cast<char*>(h) + h->codeAt);
}

struct Emitter {
  PlanHeader* h;
  PlanNode* nodes;
  Stmt* arguments;
  IntOp* ops;
  K* params[MAX_CODE_ARGS];
  int32_t paramCount;
  int32_t used = 0, depth = 0;

  bool add(const IntOp& op, int32_t pushed) {
    if (used >= h->codeRoom) return false;
    ops[used++] = op;
    depth += pushed;
    return depth <= MAX_CODE_STACK;
  }

  // A slot's parameter, or -1.
  int32_t paramOf(K* slot) {
    for (int32_t i = 0; i < paramCount; i++)
      if (slot == params[i]) return i;
    return -1;
  }

  // A parameter or a literal integer, which a verb reads in place: its index or value.
  bool inPlace(const PlanNode& n, Place* place, I* where) {
    if (n.kind != N_VAR || !n.slot) return false;
    if (int32_t p = paramOf(n.slot); p >= 0) {
      *place = AT_PARAM;
      *where = p;
      return true;
    }
    // A literal's atom is the unit's own, shared by whatever it was assigned to: it never
    // changes where it is.
    K x = *n.slot;
    if (n.simple || !x || x->t != T_INT) return false;
    *place = AT_LITERAL;
    *where = Ik(x);
    return true;
  }

  // Where a verb finds node index's value: in place, or computed onto the stack first.
  bool operand(int32_t index, Place* place, I* where) {
    if (inPlace(nodes[index], place, where)) return true;
    *place = AT_STACK;
    return node(index);
  }

  // The code that leaves node index's value on top.
  bool node(int32_t index) {
    const PlanNode& n = nodes[index];
    IntOp op{};
    switch (n.kind) {
      case N_VAR: {
        if (!n.slot) return false;
        Place place = AT_STACK;
        I where = 0;
        if (!inPlace(n, &place, &where)) op.code = IC_SLOT, op.slot = n.slot;
        else if (place == AT_PARAM) op.code = IC_PARAM, op.left = static_cast<uint8_t>(where);
        else op.code = IC_LITERAL, op.leftValue = where;
        return add(op, 1);
      }
      case N_DYAD: {
        // The right side first, as the executor evaluates it.
        Place left, right;
        I leftAt = 0, rightAt = 0;
        if (!n.op || !operand(n.right, &right, &rightAt) || !operand(n.left, &left, &leftAt))
          return false;
        op.code = verbCode(n.op, left, right);
        if (left == AT_PARAM) op.left = static_cast<uint8_t>(leftAt);
        if (right == AT_PARAM) op.right = static_cast<uint8_t>(rightAt);
        op.leftValue = leftAt;
        op.rightValue = rightAt;
        op.verb = n.at[1];
        op.text = n.text;
        return add(op, 1 - (left == AT_STACK) - (right == AT_STACK));
      }
      case N_BRACKET: {
        if (n.nargs < 1 || n.nargs > MAX_CODE_ARGS || !n.slot || !n.slot2 ||
            (n.selfReference && n.nargs != paramCount))
          return false;
        for (int32_t s = n.nargs - 1; s >= 0; s--)
          if (!node(arguments[n.args + s].root)) return false;
        // The function's own name: the copy of it that the call would run has this same code.
        op.code = n.selfReference ? IC_SELF : IC_BRACKET;
        op.left = static_cast<uint8_t>(n.nargs);
        op.slot = n.slot2;
        op.unit = n.unit;
        op.verb = n.slot;
        return add(op, 1 - n.nargs);
      }
      case N_CALL: {
        const PlanNode& f = nodes[n.left];
        if (f.kind != N_VAR || !f.simple || !f.slot || !node(n.right)) return false;
        op.code = IC_CALL;
        op.left = 1;
        op.slot = f.slot;
        return add(op, 0);
      }
      case N_CONTROL: return conditional(n);
      default: return false;
    }
  }

  // :[c;a;…;else]: every condition tested in turn, one branch taken. A conditional without an
  // else can be nil, which is no integer.
  bool conditional(const PlanNode& n) {
    K u = n.unit;
    if (!n.slot || *n.slot != u || u->n != KIND_CONDITIONAL || kVK(u, CODE) != n.code ||
        n.nargs < 3 || n.nargs % 2 == 0 || n.nargs > 2 * MAX_CODE_STACK)
      return false;
    int32_t ends[MAX_CODE_STACK];
    int32_t endCount = 0;
    for (int32_t s = 0; s + 1 < n.nargs; s += 2) {
      if (!node(arguments[n.args + s].root)) return false;
      int32_t test = used;
      IntOp jump{};
      jump.code = IC_JUMP_ZERO;
      if (!add(jump, -1) || !node(arguments[n.args + s + 1].root)) return false;
      ends[endCount++] = used;
      jump.code = IC_JUMP;
      if (!add(jump, -1)) return false;  // the next branch starts from the same depth
      ops[test].target = used;
    }
    if (!node(arguments[n.args + n.nargs - 1].root)) return false;
    for (int32_t j = 0; j < endCount; j++) ops[ends[j]].target = used;
    return true;
  }
};

// The plan of g's body with its integer code made, where g is a lambda of count parameters that
// can be called in one step; null otherwise, with *refused set where that will not change.
PlanHeader* calleeCode(K g, I count, bool* refused) {
  if (!g || g->t != T_FUNC || g->n != KIND_LAMBDA || kVK(g, CONJ) || kVK(g, PARAMS)->n != count) {
    *refused = true;
    return nullptr;
  }
  K frame = kVK(g, CACHE_TREE), unit = kVK(g, CACHE_WD);
  // Not called yet, or its body made in another generation of the tree: the full way makes them.
  if (!bodyReady(g, frame, unit)) return nullptr;
  PlanHeader* gh = planOf(unit);
  if (!gh) return nullptr;
  if (gh->codeState == CODE_READY) return gh;
  *refused = gh->codeState == CODE_NONE || !makeIntegerCode(g, gh);
  return *refused ? nullptr : gh;
}

}  // namespace

bool canHoldIntegerCode(const PlanNode* nodes, I count, I statements) {
  if (statements != 1) return false;
  for (I i = 0; i < count; i++) {
    int32_t kind = nodes[i].kind;
    if (!(kind == N_VAR || kind == N_BRACKET || kind == N_CONTROL || kind == N_CALL ||
          (kind == N_DYAD && nodes[i].op)))
      return false;
  }
  return true;
}

bool makeIntegerCode(K f, PlanHeader* h) {
  h->codeState = CODE_NONE;
  K frame = kVK(f, CACHE_TREE);
  I params = kVK(f, PARAMS)->n;
  if (!h->codeRoom || !frame || params < 1 || params > MAX_CODE_ARGS || frame->n < params)
    return false;
  Emitter e{h, nodesOf(h), argumentsOf(h), opsOf(h), {}, static_cast<int32_t>(params)};
  for (I i = 0; i < params; i++) e.params[i] = EVP(kK(frame)[i]);
  if (!e.node(statementsOf(h)->root) ||
      !e.add(IntOp{IC_RETURN, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr}, 0))
    return false;
  // A jump to the end returns where it is.
  for (int32_t i = 0; i < e.used; i++)
    if (e.ops[i].code == IC_JUMP && e.ops[e.ops[i].target].code == IC_RETURN)
      e.ops[i].code = IC_RETURN;
  h->codeParams = static_cast<int8_t>(params);
  h->codeState = CODE_READY;
  return true;
}

// Each operation jumps straight to the next one's handler, so that every handler predicts its
// own successor.
CodeRun runIntegerCode(PlanHeader* h, const I* args, I budget, I* result) {
#define PLACED(OP, L, R) &&OP##_##L##_##R
#define FORMS(OP)                                                           \
  PLACED(OP, AT_PARAM, AT_PARAM), PLACED(OP, AT_PARAM, AT_LITERAL),         \
      PLACED(OP, AT_PARAM, AT_STACK), PLACED(OP, AT_LITERAL, AT_PARAM),     \
      PLACED(OP, AT_LITERAL, AT_LITERAL), PLACED(OP, AT_LITERAL, AT_STACK), \
      PLACED(OP, AT_STACK, AT_PARAM), PLACED(OP, AT_STACK, AT_LITERAL),     \
      PLACED(OP, AT_STACK, AT_STACK)
  static void* const handlers[IC_COUNT] = {
      FORMS(OP_PLUS),  FORMS(OP_MINUS), FORMS(OP_TIMES),  FORMS(OP_LESS), FORMS(OP_MORE),
      FORMS(OP_EQUAL), FORMS(OP_MOD),   FORMS(OP_DIVIDE), &&param,        &&literal,
      &&slot,          &&jumpZero,      &&jump,           &&self,         &&bracket,
      &&call,          &&done};
  const IntOp* ops = opsOf(h);
  const IntOp* op = ops;
  I stack[MAX_CODE_STACK];
  I* sp = stack;
  PlanHeader* callee;
#define NEXT goto* handlers[(++op)->code]
  goto* handlers[op->code];

#define FETCH_AT_PARAM(side) args[op->side]
#define FETCH_AT_LITERAL(side) op->side##Value
#define FETCH_AT_STACK(side) *--sp
// The left operand is the nearer the top: it was computed last.
#define VERB(OP, L, R)                                            \
  OP##_##L##_##R : {                                              \
    I a = FETCH_##L(left);                                        \
    I b = FETCH_##R(right);                                       \
    state.where.appliedText = op->text;                           \
    if (state.where.appliedCount < 127)                           \
      state.where.applied[state.where.appliedCount++] = op->verb; \
    *sp++ = compute(OP, a, b);                                    \
    NEXT;                                                         \
  }
// clang-format off
#define VERB_FORMS_OF(OP)                                                                 \
  VERB(OP, AT_PARAM, AT_PARAM) VERB(OP, AT_PARAM, AT_LITERAL) VERB(OP, AT_PARAM, AT_STACK)       \
  VERB(OP, AT_LITERAL, AT_PARAM) VERB(OP, AT_LITERAL, AT_LITERAL) VERB(OP, AT_LITERAL, AT_STACK) \
  VERB(OP, AT_STACK, AT_PARAM) VERB(OP, AT_STACK, AT_LITERAL) VERB(OP, AT_STACK, AT_STACK)
  // clang-format on
  VERB_FORMS_OF(OP_PLUS)
  VERB_FORMS_OF(OP_MINUS)
  VERB_FORMS_OF(OP_TIMES)
  VERB_FORMS_OF(OP_LESS)
  VERB_FORMS_OF(OP_MORE)
  VERB_FORMS_OF(OP_EQUAL)
  VERB_FORMS_OF(OP_MOD)
  VERB_FORMS_OF(OP_DIVIDE)

param:
  *sp++ = args[op->left];
  NEXT;
literal:
  *sp++ = op->leftValue;
  NEXT;
slot : {
  K x = *op->slot;
  if (!x || x->t != T_INT) return CodeRun::Refused;
  *sp++ = Ik(x);
  NEXT;
}
jumpZero:
  if (!*--sp) {
    op = ops + op->target;
    goto* handlers[op->code];
  }
  NEXT;
jump:
  op = ops + op->target;
  goto* handlers[op->code];
self:
  if (*static_cast<K*>(op->verb) != op->unit) return CodeRun::Refused;
  callee = h;
  goto enter;
bracket:
  if (*static_cast<K*>(op->verb) != op->unit) return CodeRun::Refused;
call : {
  bool refused = false;
  callee = calleeCode(*op->slot, op->left, &refused);
  if (!callee) return refused ? CodeRun::Refused : CodeRun::GivenBack;
}
enter : {
  if (budget < 1 || interruptFlag || stackLow()) return CodeRun::GivenBack;
  I count = op->left;
  I callArgs[MAX_CODE_ARGS];
  for (I i = 0; i < count; i++) callArgs[i] = sp[-1 - i];
  sp -= count;
  CodeRun run = runIntegerCode(callee, callArgs, budget - 1, sp);
  if (run != CodeRun::Done) return run;
  sp++;
  NEXT;
}
done:
  *result = sp[-1];
  return CodeRun::Done;
#undef PLACED
#undef FORMS
#undef NEXT
#undef FETCH_AT_PARAM
#undef FETCH_AT_LITERAL
#undef FETCH_AT_STACK
#undef VERB
#undef VERB_FORMS_OF
}

}  // namespace w
