// Integer code: a lambda whose body only computes with integers (the fast dyads, conditionals and
// calls of lambdas like it) runs as a short list of operations on machine integers, without
// atoms, frames or the stack of running calls. Whatever it meets that is not an integer gives the
// call back to the executor, which runs it the full way: such a body has no effect to undo.
#pragma once

#include "core/k.h"
#include "eval/plan.h"

namespace w {

constexpr I MAX_CODE_ARGS = 8;
constexpr I MAX_CODE_REGISTERS = 16;  // parameters and locals

enum class CodeRun { Done, GivenBack, Refused, Delegated };

// Whether a plan has room for integer code: a body of those shapes.
bool canHoldIntegerCode(const PlanNode* nodes, I count);
// The integer code of h, the plan of f's body, made in its room: false, and h marked as having
// none, where the body reads or calls something the code cannot take.
bool makeIntegerCode(K f, PlanHeader* h);
// h's code run with the integer arguments args; budget is how many calls may nest in it. Done
// with *result, or the call given back with nothing changed but the applied trail: Refused when
// it would be given back again (a value not an integer, a callee without code), GivenBack when
// the cause may pass (a limit, an interrupt, a callee not called yet).
CodeRun runIntegerCode(PlanHeader* h, const I* args, I budget, I* result);

// Loop code: a while or do form of integer work inside any running body (a function's or a
// line's) runs as integer code too, its variables in registers: each is read from its slot when
// the loop starts (an integer, or an integer vector whose items the loop reads or, held by that
// slot alone, writes) and the integers the loop assigned are put back when it ends. The loop
// has no other effect, so it ends where the plan's own loop would: an index out of range stops
// it before the statement that reads or writes there, which the plan then runs and fails the
// plan's way; the interrupt key stops it between turns.
enum class LoopRun { Declined, Done, Delegated, Interrupted, Failed };
// Whether the nodes of a loop's statements can have loop code, and the room it takes.
bool canHoldLoopCode(const PlanNode* nodes, I count);
inline I loopCodeRoom(I nodes) { return 1 + MAX_CODE_REGISTERS + 3 * nodes + 8; }
// The loop n of plan h run as loop code where its variables allow: Declined, with nothing
// done, where the plan runs it; Delegated with *failing the statement the plan runs next;
// Failed with the error set.
LoopRun runLoopCode(PlanHeader* h, PlanNode* n, int32_t* failing);

}  // namespace w
