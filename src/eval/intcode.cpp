// Integer code, made from a lambda's plan on the first call that could use it and kept in the
// plan's room; separate from the executor because it has no objects to manage.
#include "eval/intcode.h"

#include <array>
#include <vector>

#include "core/functions.h"
#include "core/interrupt.h"
#include "core/stack.h"
#include "eval/calls.h"
#include "eval/execute_parts.h"

namespace w {

namespace {

// Where a verb's operand is: a register (a parameter or local of the frame), a literal
// integer, or the top of the operand stack. The verbs' operation codes are laid out by verb,
// then by the places of the left and right operands, so that each combination has its own
// handler.
enum Place : uint8_t { AT_REGISTER, AT_LITERAL, AT_STACK, PLACES };
constexpr int VERB_FORMS = PLACES * PLACES;
constexpr int VERBS = 8;  // the FastOps, OP_PLUS to OP_DIVIDE

constexpr int VERB_CODES = VERBS * VERB_FORMS;
constexpr int COMPARES = 3;  // OP_LESS, OP_MORE, OP_EQUAL

// After the verbs come the same verbs storing into a register (target) rather than pushing,
// then the comparisons jumping to target where they are false.
enum IntOpCode : uint8_t {
  IC_REGISTER = 2 * VERB_CODES + COMPARES * VERB_FORMS,  // push a register
  IC_LITERAL,                                            // push a literal integer
  IC_SLOT,                                               // push the integer a slot holds
  IC_JUMP_ZERO,                                          // pop; jump where it is 0
  IC_JUMP,
  IC_LOOP,        // jump back to a loop's start, unless an interrupt is pending
  IC_COUNT_DOWN,  // a do loop's count on top: pop it and jump where it is done, else take one
  IC_STORE,       // pop into a register
  IC_KEEP,        // copy the top into a register
  IC_DROP,        // pop
  IC_ITEM,        // loop code: the index on top replaced by that item of a vector register
  IC_PUT_ITEM,    // loop code: pop a value and an index, and write the item of a vector register
  IC_MARK,        // loop code: where the trail of verbs applied stands as a statement starts
  IC_SELF,     // _f[…]: the arguments, first on top, replaced by the value of this code for them
  IC_BRACKET,  // f[…]: the same for another lambda
  IC_CALL,     // f y
  IC_RETURN,
  IC_CODES,
};

uint8_t verbCode(int op, Place left, Place right) {
  return static_cast<uint8_t>((op - OP_PLUS) * VERB_FORMS + left * PLACES + right);
}
bool isVerb(uint8_t code) { return code < VERB_CODES; }
bool isComparison(uint8_t code) {
  return code >= (OP_LESS - OP_PLUS) * VERB_FORMS && code < (OP_EQUAL - OP_PLUS + 1) * VERB_FORMS;
}
bool jumps(uint8_t code) {
  return code == IC_JUMP || code == IC_JUMP_ZERO || code == IC_LOOP || code == IC_COUNT_DOWN ||
         (code >= 2 * VERB_CODES && code < IC_REGISTER);
}

// A verb followed by the store of its value, and a comparison followed by a jump on its
// value, become one operation each where nothing jumps between them.
void fuse(IntOp* ops, int32_t* used) {
  int32_t count = *used;
  std::vector<bool> target(static_cast<size_t>(count) + 1);
  for (int32_t i = 0; i < count; i++)
    if (jumps(ops[i].code)) target[static_cast<size_t>(ops[i].target)] = true;
  std::vector<int32_t> moved(static_cast<size_t>(count) + 1);
  int32_t out = 0;
  for (int32_t i = 0; i < count; i++, out++) {
    moved[static_cast<size_t>(i)] = out;
    IntOp op = ops[i];
    bool pair = i + 1 < count && !target[static_cast<size_t>(i) + 1] && isVerb(op.code);
    if (pair && ops[i + 1].code == IC_STORE) {
      op.target = ops[i + 1].left;
      op.code = static_cast<uint8_t>(op.code + VERB_CODES);
      moved[static_cast<size_t>(++i)] = out;
    } else if (pair && isComparison(op.code) && ops[i + 1].code == IC_JUMP_ZERO) {
      op.target = ops[i + 1].target;
      op.code = static_cast<uint8_t>(op.code - (OP_LESS - OP_PLUS) * VERB_FORMS + 2 * VERB_CODES);
      moved[static_cast<size_t>(++i)] = out;
    }
    ops[out] = op;
  }
  moved[static_cast<size_t>(count)] = out;
  for (int32_t i = 0; i < out; i++)
    if (jumps(ops[i].code)) ops[i].target = moved[static_cast<size_t>(ops[i].target)];
  *used = out;
}

constexpr int MAX_CODE_STACK = 16;

IntOp* opsOf(PlanHeader* h) {
  return reinterpret_cast<IntOp*>(reinterpret_cast<char*>(h) + h->codeAt);
}

// How loop code uses a register, which its slot must allow when the loop starts.
enum Use : int8_t { USE_NONE, USE_NUMBER, USE_VECTOR, USE_STORED };
// Loop code's room: a header (its register count), a descriptor per register (its slot, its
// Use, and whether the loop reads it before assigning it), then the operations.
constexpr int32_t LOOP_HEADER = 1 + MAX_CODE_REGISTERS;
constexpr int32_t MAX_PARTS = 16;  // statements and conditions nested in loop code

using Defined = std::array<bool, MAX_CODE_REGISTERS>;

struct Emitter {
  PlanHeader* h;
  PlanNode* nodes;
  Stmt* arguments;
  IntOp* ops;
  int32_t room;                      // the operations ops has room for
  K* registers[MAX_CODE_REGISTERS];  // a body's: the frame's slots, the parameters first
  int32_t paramCount, registerCount;
  // Which registers hold a value at this point of the code: the parameters, and each local
  // once a statement has assigned it, within the loop or branch it is in. A local read before
  // that would read what an earlier call left, so such a body has no code; a loop reads it from
  // its slot when it starts instead.
  Defined defined = {};
  // Loop code: every variable is a register, made as it is met.
  bool loop = false;
  Use use[MAX_CODE_REGISTERS] = {};
  bool readFirst[MAX_CODE_REGISTERS] = {};
  // Loop code: the statement (or condition) being made, which an index out of range hands to
  // the plan, and whether anything in it assigns a variable before that index is read, which
  // would then be done twice.
  int32_t statementRoot = -1;
  bool statementAssigned = false;
  // Loop code: whether the part being made has applied a verb, and then reads an index, so
  // that the trail of verbs applied must be put back to where it stood when the part started
  // before the plan makes the part again.
  bool partVerbs = false, partMarked = false;
  int32_t partDepth = 0;  // parts inside parts, each with a mark of its own
  int32_t used = 0, depth = 0;

  bool add(const IntOp& op, int32_t pushed) {
    if (used >= room) return false;
    ops[used++] = op;
    depth += pushed;
    partVerbs |= isVerb(op.code);
    return depth <= MAX_CODE_STACK;
  }

  // A mark put before the operations from start on: the jumps past start move with them, and
  // a jump to start (the end of what came before) lands on the mark.
  bool mark(int32_t start) {
    if (used >= room) return false;
    for (int32_t i = used; i > start; i--) ops[i] = ops[i - 1];
    used++;
    for (int32_t i = 0; i < used; i++)
      if (jumps(ops[i].code) && ops[i].target > start && i != start) ops[i].target++;
    ops[start] = IntOp{};
    ops[start].code = IC_MARK;
    ops[start].left = static_cast<uint8_t>(partDepth);
    return true;
  }

  // A slot's register, or -1; loop code makes one for a slot it has not met.
  int32_t registerOf(K* slot) {
    for (int32_t i = 0; i < registerCount; i++)
      if (slot == registers[i]) return i;
    if (!loop || registerCount == MAX_CODE_REGISTERS) return -1;
    registers[registerCount] = slot;
    return registerCount++;
  }

  // A register used as u: -1 where it is used as a number and as a vector both.
  int32_t registerFor(K* slot, Use u) {
    int32_t r = registerOf(slot);
    if (r < 0) return -1;
    if (loop) {
      if (use[r] != USE_NONE && (use[r] == USE_NUMBER) != (u == USE_NUMBER)) return -1;
      if (u > use[r]) use[r] = u;
    }
    return r;
  }

  // A register or a literal integer, which a verb reads in place: its index or value.
  bool inPlace(const PlanNode& n, Place* place, I* where) {
    if (n.kind != N_VAR || !n.slot) return false;
    if (int32_t r = n.simple || !loop ? registerFor(n.slot, USE_NUMBER) : -1; r >= 0) {
      if (!defined[r]) {
        if (!loop) return false;
        readFirst[r] = true;
      }
      *place = AT_REGISTER;
      *where = r;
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
        if (inPlace(n, &place, &where)) {
          if (place == AT_REGISTER) op.code = IC_REGISTER, op.left = static_cast<uint8_t>(where);
          else op.code = IC_LITERAL, op.leftValue = where;
        } else if (loop || registerOf(n.slot) >= 0) {
          return false;  // a local not yet assigned, or a literal that is no integer
        } else {
          op.code = IC_SLOT, op.slot = n.slot;
        }
        return add(op, 1);
      }
      case N_MONAD:
        // The floor of an integer is itself.
        return n.op == MOP_FLOOR && node(n.right);
      case N_ASSIGN:
      case N_MODIFY: return assignment(n, true);
      case N_DYAD: {
        // The right side first, as the executor evaluates it.
        Place left, right;
        I leftAt = 0, rightAt = 0;
        if (!n.op || !operand(n.right, &right, &rightAt)) return false;
        if (right == AT_REGISTER && !inPlace(nodes[n.left], &left, &leftAt)) {
          // The left side is computed first and may assign the register: read it now, as the
          // executor reads the right side before the left.
          IntOp push{};
          push.code = IC_REGISTER;
          push.left = static_cast<uint8_t>(rightAt);
          if (!add(push, 1)) return false;
          right = AT_STACK;
        }
        if (!operand(n.left, &left, &leftAt)) return false;
        op.code = verbCode(n.op, left, right);
        if (left == AT_REGISTER) op.left = static_cast<uint8_t>(leftAt);
        if (right == AT_REGISTER) op.right = static_cast<uint8_t>(rightAt);
        op.leftValue = leftAt;
        op.rightValue = rightAt;
        op.verb = n.at[1];
        op.text = n.text;
        return add(op, 1 - (left == AT_STACK) - (right == AT_STACK));
      }
      case N_BRACKET: {
        if (loop) return n.nargs == 1 && n.slot2 && item(n.slot2, arguments[n.args].root);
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
        if (f.kind != N_VAR || !f.simple || !f.slot) return false;
        if (loop) return item(f.slot, n.right);
        if (!node(n.right)) return false;
        op.code = IC_CALL;
        op.left = 1;
        op.slot = f.slot;
        return add(op, 0);
      }
      case N_CONTROL: return conditional(n, true);
      default: return false;
    }
  }

  // v i or v[i] in loop code, v a vector register.
  bool item(K* vector, int32_t index) {
    int32_t v = registerFor(vector, USE_VECTOR);
    if (v < 0 || statementRoot < 0 || statementAssigned || !node(index) || statementAssigned)
      return false;
    partMarked |= partVerbs;
    IntOp op{};
    op.code = IC_ITEM;
    op.left = static_cast<uint8_t>(v);
    op.right = partVerbs ? static_cast<uint8_t>(partDepth + 1) : 0;  // the part's mark, if any
    op.target = statementRoot;
    return add(op, 0);
  }

  // v[i]:y in loop code, as a statement.
  bool putItem(const PlanNode& n) {
    V target = UnitView(n.unit).items()[0];
    if (isRow(target)) return false;
    int32_t v = registerFor(static_cast<K*>(target), USE_STORED);
    if (v < 0 || statementRoot < 0 || statementAssigned || !node(arguments[n.args].root) ||
        !node(n.right) || statementAssigned)
      return false;
    partMarked |= partVerbs;
    IntOp op{};
    op.code = IC_PUT_ITEM;
    op.left = static_cast<uint8_t>(v);
    op.right = partVerbs ? static_cast<uint8_t>(partDepth + 1) : 0;
    op.target = statementRoot;
    if (!add(op, -2)) return false;
    statementAssigned = true;
    return true;
  }

  // The code of a statement or condition, root, made by emit: the part of it an index out of
  // range hands to the plan.
  template <class Emit>
  bool part(int32_t root, Emit emit) {
    int32_t outerRoot = statementRoot;
    bool outerAssigned = statementAssigned, outerVerbs = partVerbs, outerMarked = partMarked;
    statementRoot = root;
    statementAssigned = partVerbs = partMarked = false;
    if (++partDepth > MAX_PARTS) return false;
    int32_t start = used;
    bool made = emit() && (!partMarked || mark(start));
    partDepth--;
    statementRoot = outerRoot;
    statementAssigned = outerAssigned || statementAssigned;
    partVerbs = outerVerbs || partVerbs;
    partMarked = outerMarked;
    return made;
  }

  bool condition(int32_t root) {
    return part(root, [&] { return node(root); });
  }

  // A statement: its value left on top where kept, none where dropped.
  bool statement(int32_t index, bool kept) {
    return part(index, [&] { return statementOf(index, kept); });
  }

  bool statementOf(int32_t index, bool kept) {
    const PlanNode& n = nodes[index];
    if (n.kind == N_ASSIGN || n.kind == N_MODIFY) return assignment(n, kept);
    if (n.kind == N_CONTROL && control(n)) return controlForm(n, kept);
    if (n.kind == N_RETURN) {
      // A return leaves from a statement only: one inside brackets or a list ends them instead.
      IntOp leave{};
      leave.code = IC_RETURN;
      return node(n.right) && add(leave, kept ? 0 : -1);
    }
    if (!node(index)) return false;
    if (kept) return true;
    IntOp drop{};
    drop.code = IC_DROP;
    return add(drop, -1);
  }

  // a:y and a v:y with a a register.
  bool assignment(const PlanNode& n, bool kept) {
    if (isRow(n.at[0])) return false;
    if (loop && !kept && n.kind == N_ASSIGN && n.nargs == 1 && n.unit &&
        n.unit == slotValue(n.at[0]) && indexedTarget(n.unit))
      return putItem(n);
    if (n.nargs || n.unit) return false;
    int32_t r = registerFor(static_cast<K*>(n.at[0]), USE_NUMBER);
    if (r < 0) return false;
    if (n.kind == N_MODIFY && !defined[r]) {
      if (!loop) return false;
      readFirst[r] = true;
    }
    if (n.kind == N_MODIFY) {
      // The verb of the old value and y, as a dyad of the register and y computes it.
      Place right;
      I rightAt = 0;
      if (!n.op || !operand(n.right, &right, &rightAt)) return false;
      IntOp verb{};
      verb.code = verbCode(n.op, AT_REGISTER, right);
      verb.left = static_cast<uint8_t>(r);
      if (right == AT_REGISTER) verb.right = static_cast<uint8_t>(rightAt);
      verb.rightValue = rightAt;
      verb.verb = n.at[1];
      verb.text = n.text;
      if (!add(verb, 1 - (right == AT_STACK))) return false;
    } else if (!node(n.right)) {
      return false;
    }
    IntOp store{};
    store.code = kept ? IC_KEEP : IC_STORE;
    store.left = static_cast<uint8_t>(r);
    if (!add(store, kept ? 0 : -1)) return false;
    defined[r] = true;
    statementAssigned = true;
    return true;
  }

  // Whether n is a control form of this plan whose statements the code can run.
  bool control(const PlanNode& n) {
    K u = n.unit;
    return n.slot && *n.slot == u && UnitView(u).code() == n.code &&
           (u->n == KIND_CONDITIONAL || u->n == KIND_IF || u->n == KIND_WHILE || u->n == KIND_DO);
  }

  bool controlForm(const PlanNode& n, bool kept) {
    if (n.unit->n == KIND_CONDITIONAL) return conditional(n, kept);
    // if, while and do are nil, which is no integer.
    if (kept || n.nargs < 1) return false;
    int32_t kind = static_cast<int32_t>(n.unit->n);
    int32_t start = used;
    if (!condition(arguments[n.args].root)) return false;
    int32_t test = used;
    IntOp op{};
    op.code = kind == KIND_DO ? IC_COUNT_DOWN : IC_JUMP_ZERO;
    if (!add(op, kind == KIND_DO ? 0 : -1)) return false;
    // What the body assigns counts in the body alone, which may not run.
    Defined before = defined;
    for (int32_t s = 1; s < n.nargs; s++)
      if (!statement(arguments[n.args + s].root, false)) return false;
    defined = before;
    if (kind != KIND_IF) {
      op.code = IC_LOOP;
      op.target = kind == KIND_DO ? test : start;
      if (!add(op, 0)) return false;
    }
    ops[test].target = used;
    if (kind == KIND_DO) depth--;  // the count, taken when the loop is done
    return true;
  }

  // :[c;a;…;else]: every condition tested in turn, one branch taken. A kept conditional
  // without an else can be nil, which is no integer.
  bool conditional(const PlanNode& n, bool kept) {
    if (!control(n) || n.unit->n != KIND_CONDITIONAL || n.nargs < 2 ||
        n.nargs > 2 * MAX_CODE_STACK || (kept && n.nargs % 2 == 0))
      return false;
    int32_t ends[MAX_CODE_STACK];
    int32_t endCount = 0;
    // The first condition runs always; what follows it may not, and what a branch assigns
    // counts in that branch alone.
    if (!condition(arguments[n.args].root)) return false;
    Defined before = defined;
    for (int32_t s = 0; s + 1 < n.nargs; s += 2) {
      defined = before;
      if (s && !condition(arguments[n.args + s].root)) return false;
      int32_t test = used;
      IntOp jump{};
      jump.code = IC_JUMP_ZERO;
      if (!add(jump, -1) || !statement(arguments[n.args + s + 1].root, kept)) return false;
      ends[endCount++] = used;
      jump.code = IC_JUMP;
      // The next branch starts from the same depth.
      if (!add(jump, kept ? -1 : 0)) return false;
      ops[test].target = used;
    }
    defined = before;
    if (n.nargs % 2 && !statement(arguments[n.args + n.nargs - 1].root, kept)) return false;
    defined = before;
    for (int32_t j = 0; j < endCount; j++) ops[ends[j]].target = used;
    return true;
  }
};

// The plan of g's body with its integer code made, where g is a lambda of count parameters that
// can be called in one step; null otherwise, with *refused set where that will not change.
PlanHeader* calleeCode(K g, I count, bool* refused) {
  if (!g || g->t != T_FUNC || g->n != KIND_LAMBDA || LambdaView(g).boundArguments() ||
      LambdaView(g).parameters()->n != count) {
    *refused = true;
    return nullptr;
  }
  K frame = LambdaView(g).frame(), unit = LambdaView(g).body();
  // Not called yet, or its body made in another generation of the tree: the full way makes them.
  if (!bodyReady(g, frame, unit)) return nullptr;
  PlanHeader* gh = planOf(unit);
  if (!gh) return nullptr;
  if (gh->codeState == CODE_READY) return gh;
  *refused = gh->codeState == CODE_NONE || !makeIntegerCode(g, gh);
  return *refused ? nullptr : gh;
}

}  // namespace

bool canHoldIntegerCode(const PlanNode* nodes, I count) {
  for (I i = 0; i < count; i++) {
    const PlanNode& n = nodes[i];
    int32_t kind = n.kind;
    if (!(kind == N_VAR || kind == N_BRACKET || kind == N_CONTROL || kind == N_CALL ||
          kind == N_RETURN || kind == N_ASSIGN || (kind == N_MODIFY && n.op) ||
          (kind == N_MONAD && n.op == MOP_FLOOR) || (kind == N_DYAD && n.op)))
      return false;
  }
  return true;
}

bool makeIntegerCode(K f, PlanHeader* h) {
  h->codeState = CODE_NONE;
  K frame = LambdaView(f).frame();
  I params = LambdaView(f).parameters()->n;
  if (!h->codeRoom || !frame || params < 1 || params > MAX_CODE_ARGS || frame->n < params)
    return false;
  if (frame->n > MAX_CODE_REGISTERS) return false;
  Emitter e{h,
            nodesOf(h),
            argumentsOf(h),
            opsOf(h),
            h->codeRoom,
            {},
            static_cast<int32_t>(params),
            static_cast<int32_t>(frame->n)};
  for (I i = 0; i < frame->n; i++) e.registers[i] = EVP(kK(frame)[i]);
  for (I i = 0; i < params; i++) e.defined[i] = true;
  // Every statement's value but the last one's is dropped.
  Stmt* st = statementsOf(h);
  for (int32_t s = 0; s < h->statements; s++)
    if (!e.statement(st[s].root, s == h->statements - 1)) return false;
  if (!e.add(IntOp{IC_RETURN, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr}, 0)) return false;
  fuse(e.ops, &e.used);
  // A jump to the end returns where it is.
  for (int32_t i = 0; i < e.used; i++)
    if (e.ops[i].code == IC_JUMP && e.ops[e.ops[i].target].code == IC_RETURN)
      e.ops[i].code = IC_RETURN;
  h->codeParams = static_cast<int8_t>(params);
  h->codeStores = 0;
  for (int32_t i = 0; i < e.used; i++)
    if (e.ops[i].code == IC_STORE || e.ops[i].code == IC_KEEP ||
        (e.ops[i].code >= VERB_CODES && e.ops[i].code < 2 * VERB_CODES))
      h->codeStores = 1;
  h->codeState = CODE_READY;
  return true;
}

// Each operation jumps straight to the next one's handler, so that every handler predicts its
// own successor.
// The code ops (h's, or a loop's in h) run on the registers regs and vectors: each register it
// assigns is marked in *written. Aligned so that its handlers keep their place in the cache
// lines whatever the size of the code before them: a shift of 48 bytes made a loop a tenth slower.
// The analyser follows paths where an operation takes more from the stack than was put there,
// or reads a register never set, which no code the emitter makes does.
// NOLINTBEGIN(clang-analyzer-core.uninitialized.Assign,clang-analyzer-core.UndefinedBinaryOperatorResult)
[[gnu::aligned(64)]] static CodeRun runCode(PlanHeader* h, const IntOp* ops, I* regs, K* vectors,
                                            I budget, I* result, uint32_t* written) {
// The nine places of a verb's two operands, each made by P.
#define NINE_FORMS(P, OP)                                                                         \
  P(OP, AT_REGISTER, AT_REGISTER), P(OP, AT_REGISTER, AT_LITERAL), P(OP, AT_REGISTER, AT_STACK),  \
      P(OP, AT_LITERAL, AT_REGISTER), P(OP, AT_LITERAL, AT_LITERAL), P(OP, AT_LITERAL, AT_STACK), \
      P(OP, AT_STACK, AT_REGISTER), P(OP, AT_STACK, AT_LITERAL), P(OP, AT_STACK, AT_STACK)
#define PLACED(OP, L, R) &&OP##_##L##_##R
#define FORMS(OP) NINE_FORMS(PLACED, OP)
#define STORED(OP, L, R) &&stored_##OP##_##L##_##R
#define STORED_FORMS(OP) NINE_FORMS(STORED, OP)
#define TESTED(OP, L, R) &&tested_##OP##_##L##_##R
#define TESTED_FORMS(OP) NINE_FORMS(TESTED, OP)
  static void* const handlers[IC_CODES] = {FORMS(OP_PLUS),
                                           FORMS(OP_MINUS),
                                           FORMS(OP_TIMES),
                                           FORMS(OP_LESS),
                                           FORMS(OP_MORE),
                                           FORMS(OP_EQUAL),
                                           FORMS(OP_MOD),
                                           FORMS(OP_DIVIDE),
                                           STORED_FORMS(OP_PLUS),
                                           STORED_FORMS(OP_MINUS),
                                           STORED_FORMS(OP_TIMES),
                                           STORED_FORMS(OP_LESS),
                                           STORED_FORMS(OP_MORE),
                                           STORED_FORMS(OP_EQUAL),
                                           STORED_FORMS(OP_MOD),
                                           STORED_FORMS(OP_DIVIDE),
                                           TESTED_FORMS(OP_LESS),
                                           TESTED_FORMS(OP_MORE),
                                           TESTED_FORMS(OP_EQUAL),
                                           &&reg,
                                           &&literal,
                                           &&slot,
                                           &&jumpZero,
                                           &&jump,
                                           &&loop,
                                           &&countDown,
                                           &&store,
                                           &&keep,
                                           &&drop,
                                           &&item,
                                           &&putItem,
                                           &&mark,
                                           &&self,
                                           &&bracket,
                                           &&call,
                                           &&done};
  const IntOp* op = ops;
  I stack[MAX_CODE_STACK];
  I* sp = stack;
  uint32_t assigned = 0;
  // Where the trail of verbs applied stood at the last mark.
  I markedCount[MAX_PARTS + 1];
  cS markedText[MAX_PARTS + 1];
  PlanHeader* callee;
#define LEAVE(run)       \
  {                      \
    *written = assigned; \
    return run;          \
  }
#define NEXT goto* handlers[(++op)->code]
  goto* handlers[op->code];

#define FETCH_AT_REGISTER(side) regs[op->side]
#define FETCH_AT_LITERAL(side) op->side##Value
#define FETCH_AT_STACK(side) *--sp
// The left operand is the nearer the top: it was computed last.
#define APPLY(OP, L, R, GIVE)                                     \
  {                                                               \
    I a = FETCH_##L(left);                                        \
    I b = FETCH_##R(right);                                       \
    state.where.appliedText = op->text;                           \
    if (state.where.appliedCount < 127)                           \
      state.where.applied[state.where.appliedCount++] = op->verb; \
    GIVE(compute(OP, a, b));                                      \
  }
#define PUSH(value) \
  *sp++ = value;    \
  NEXT
#define STORE(value)                     \
  regs[op->target] = value;              \
  assigned |= uint32_t(1) << op->target; \
  NEXT
#define TEST(value)           \
  if (!(value)) {             \
    op = ops + op->target;    \
    goto* handlers[op->code]; \
  }                           \
  NEXT
#define VERB(OP, L, R) \
  OP##_##L##_##R : APPLY(OP, L, R, PUSH) stored_##OP##_##L##_##R : APPLY(OP, L, R, STORE)
#define COMPARISON(OP, L, R) tested_##OP##_##L##_##R : APPLY(OP, L, R, TEST)
// clang-format off
#define VERB_FORMS_OF(OP)                                                                 \
  VERB(OP, AT_REGISTER, AT_REGISTER) VERB(OP, AT_REGISTER, AT_LITERAL) VERB(OP, AT_REGISTER, AT_STACK) \
  VERB(OP, AT_LITERAL, AT_REGISTER) VERB(OP, AT_LITERAL, AT_LITERAL) VERB(OP, AT_LITERAL, AT_STACK) \
  VERB(OP, AT_STACK, AT_REGISTER) VERB(OP, AT_STACK, AT_LITERAL) VERB(OP, AT_STACK, AT_STACK)
  // clang-format on
  VERB_FORMS_OF(OP_PLUS)
  VERB_FORMS_OF(OP_MINUS)
  VERB_FORMS_OF(OP_TIMES)
  VERB_FORMS_OF(OP_LESS)
  VERB_FORMS_OF(OP_MORE)
  VERB_FORMS_OF(OP_EQUAL)
  VERB_FORMS_OF(OP_MOD)
  VERB_FORMS_OF(OP_DIVIDE)
  // clang-format off
#define COMPARISON_FORMS_OF(OP)                                                            \
  COMPARISON(OP, AT_REGISTER, AT_REGISTER) COMPARISON(OP, AT_REGISTER, AT_LITERAL)         \
  COMPARISON(OP, AT_REGISTER, AT_STACK) COMPARISON(OP, AT_LITERAL, AT_REGISTER)            \
  COMPARISON(OP, AT_LITERAL, AT_LITERAL) COMPARISON(OP, AT_LITERAL, AT_STACK)              \
  COMPARISON(OP, AT_STACK, AT_REGISTER) COMPARISON(OP, AT_STACK, AT_LITERAL)               \
  COMPARISON(OP, AT_STACK, AT_STACK)
  // clang-format on
  COMPARISON_FORMS_OF(OP_LESS)
  COMPARISON_FORMS_OF(OP_MORE)
  COMPARISON_FORMS_OF(OP_EQUAL)

reg:
  *sp++ = regs[op->left];
  NEXT;
literal:
  *sp++ = op->leftValue;
  NEXT;
slot : {
  K x = *op->slot;
  if (!x || x->t != T_INT) LEAVE(CodeRun::Refused);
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
loop:
  // The interrupt key ends the loop the full way: a call runs again from its start, loop code
  // stops between turns.
  if (interruptFlag) LEAVE(CodeRun::GivenBack);
  op = ops + op->target;
  goto* handlers[op->code];
countDown:
  if (sp[-1] <= 0) {
    sp--;
    op = ops + op->target;
    goto* handlers[op->code];
  }
  sp[-1]--;
  NEXT;
store:
  regs[op->left] = *--sp;
  assigned |= uint32_t(1) << op->left;
  NEXT;
keep:
  regs[op->left] = sp[-1];
  assigned |= uint32_t(1) << op->left;
  NEXT;
drop:
  sp--;
  NEXT;
item : {
  K v = vectors[op->left];
  I i = sp[-1];
  if (static_cast<uint64_t>(i) >= static_cast<uint64_t>(v->n)) goto outOfRange;
  sp[-1] = kI(v)[i];
  NEXT;
}
mark:
  markedCount[op->left] = state.where.appliedCount;
  markedText[op->left] = state.where.appliedText;
  NEXT;
putItem : {
  K v = vectors[op->left];
  I i = sp[-2];
  if (static_cast<uint64_t>(i) >= static_cast<uint64_t>(v->n)) goto outOfRange;
  kI(v)[i] = sp[-1];
  sp -= 2;
  NEXT;
}
outOfRange:
  // The statement goes to the plan, which fails it its own way, with the trail of verbs applied
  // as it stood when the statement began.
  *result = op->target;
  if (op->right) {
    state.where.appliedCount = markedCount[op->right - 1];
    state.where.appliedText = markedText[op->right - 1];
  }
  LEAVE(CodeRun::Delegated);
self:
  if (*static_cast<K*>(op->verb) != op->unit) LEAVE(CodeRun::Refused);
  callee = h;
  goto enter;
bracket:
  if (*static_cast<K*>(op->verb) != op->unit) LEAVE(CodeRun::Refused);
call : {
  bool refused = false;
  callee = calleeCode(*op->slot, op->left, &refused);
  if (!callee) LEAVE(refused ? CodeRun::Refused : CodeRun::GivenBack);
}
enter : {
  if (budget < 1 || interruptFlag || stackLow()) LEAVE(CodeRun::GivenBack);
  I count = op->left;
  I callArgs[MAX_CODE_ARGS];
  for (I i = 0; i < count; i++) callArgs[i] = sp[-1 - i];
  sp -= count;
  CodeRun run = runIntegerCode(callee, callArgs, budget - 1, sp);
  if (run != CodeRun::Done) LEAVE(run);
  sp++;
  NEXT;
}
done:
  *result = sp[-1];
  LEAVE(CodeRun::Done);
#undef LEAVE
#undef PLACED
#undef FORMS
#undef NEXT
#undef FETCH_AT_REGISTER
#undef FETCH_AT_LITERAL
#undef FETCH_AT_STACK
#undef VERB
#undef VERB_FORMS_OF
#undef APPLY
#undef PUSH
#undef STORE
#undef TEST
#undef COMPARISON
#undef COMPARISON_FORMS_OF
#undef STORED
#undef STORED_FORMS
#undef TESTED
#undef TESTED_FORMS
#undef NINE_FORMS
}
// NOLINTEND(clang-analyzer-core.uninitialized.Assign,clang-analyzer-core.UndefinedBinaryOperatorResult)

CodeRun runIntegerCode(PlanHeader* h, const I* args, I budget, I* result) {
  // The parameters, then the locals, which the code assigns before it reads them; code that
  // assigns nothing reads the arguments where they are.
  I own[MAX_CODE_REGISTERS];
  I* regs = const_cast<I*>(args);  // NOLINT: written only where the code stores, then own
  if (h->codeStores) {
    // The analyser follows calls that pass fewer arguments than the code has parameters.
    for (I i = 0, n = h->codeParams; i < n; i++)
      own[i] = args[i];  // NOLINT(clang-analyzer-core.uninitialized.Assign)
    regs = own;
  }
  uint32_t written;
  return runCode(h, opsOf(h), regs, nullptr, budget, result, &written);
}

bool canHoldLoopCode(const PlanNode* nodes, I count) {
  for (I i = 0; i < count; i++) {
    const PlanNode& n = nodes[i];
    int32_t kind = n.kind;
    if (!(kind == N_VAR || kind == N_CONTROL || kind == N_CALL ||
          (kind == N_BRACKET && n.nargs == 1) || kind == N_ASSIGN || (kind == N_MODIFY && n.op) ||
          (kind == N_MONAD && n.op == MOP_FLOOR) || (kind == N_DYAD && n.op)))
      return false;
  }
  return true;
}

namespace {

IntOp* loopRoom(PlanHeader* h, const PlanNode* n) {
  return reinterpret_cast<IntOp*>(reinterpret_cast<char*>(h) + h->loopAt) + n->left;
}

bool makeLoopCode(PlanHeader* h, PlanNode* n) {
  n->simple = CODE_NONE;
  IntOp* room = loopRoom(h, n);
  Emitter e{h, nodesOf(h), argumentsOf(h), room + LOOP_HEADER, n->right - LOOP_HEADER, {}, 0, 0};
  e.loop = true;
  // The loop's value is nil, which the plan gives: the code ends on a value of its own.
  if (!e.controlForm(*n, false) ||
      !e.add(IntOp{IC_LITERAL, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr}, 1) ||
      !e.add(IntOp{IC_RETURN, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr}, 0))
    return false;
  fuse(e.ops, &e.used);
  room[0] = IntOp{};
  room[0].left = static_cast<uint8_t>(e.registerCount);
  for (int32_t r = 0; r < e.registerCount; r++) {
    room[1 + r] = IntOp{};
    room[1 + r].slot = e.registers[r];
    room[1 + r].left = static_cast<uint8_t>(e.use[r]);
    room[1 + r].right = e.readFirst[r];
  }
  n->simple = CODE_READY;
  return true;
}

}  // namespace

LoopRun runLoopCode(PlanHeader* h, PlanNode* n, int32_t* failing) {
  if (n->simple == CODE_UNTRIED && !makeLoopCode(h, n)) return LoopRun::Declined;
  if (n->simple != CODE_READY || interruptFlag) return LoopRun::Declined;
  const IntOp* room = loopRoom(h, n);
  int32_t count = room[0].left;
  I regs[MAX_CODE_REGISTERS] = {};
  K vectors[MAX_CODE_REGISTERS] = {};
  // Every variable as the loop needs it, or the plan runs the loop.
  for (int32_t r = 0; r < count; r++) {
    const IntOp& d = room[1 + r];
    K x = *d.slot;
    if (d.left == USE_VECTOR || d.left == USE_STORED) {
      if (!x || x->t != -T_INT || (d.left == USE_STORED && rc(x) > 1)) return LoopRun::Declined;
      vectors[r] = x;
    } else if (x && x->t == T_INT) {
      regs[r] = Ik(x);
    } else if (d.right) {
      return LoopRun::Declined;  // read before the loop assigns it
    } else {
      regs[r] = 0;  // assigned before it is read; put back only if it is
    }
  }
  uint32_t written = 0;
  I result = 0;
  CodeRun run = runCode(h, room + LOOP_HEADER, regs, vectors, 0, &result, &written);
  // The integers assigned go back to their slots, as the plan's assignments leave them.
  for (int32_t r = 0; r < count; r++) {
    if (!(written >> r & 1)) continue;
    K* slot = room[1 + r].slot;
    K x = *slot;
    if (x && x->t == T_INT && rc(x) == 1) {
      Ik(x) = regs[r];
    } else {
      K z = newInteger(regs[r]);
      if (!z) return LoopRun::Failed;
      release(x);
      *slot = z;
    }
  }
  if (run == CodeRun::Delegated) {
    *failing = static_cast<int32_t>(result);
    return LoopRun::Delegated;
  }
  return run == CodeRun::Done ? LoopRun::Done : LoopRun::Interrupted;
}

}  // namespace w
