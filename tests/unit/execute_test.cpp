// The executor's compiled statements: an interrupt stops a loop or a recursion at its next
// turn, and running code leaves the memory in use as it found it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "console/startup.h"
#include "core/interrupt.h"
#include "core/state.h"
#include "eval/execute.h"
#include "eval/plan.h"

namespace w {
namespace {

struct Execute : ::testing::Test {
  static void SetUpTestSuite() {
    if (!NIL) kinit();
  }
  void SetUp() override {
    clearError();
    state.unwind.leaving = Unwind::None;
  }
  void TearDown() override { interruptFlag = 0; }
};

TEST_F(Execute, InterruptStopsLoopsAndCalls) {
  for (cS text : {"i:0; while[1; i+:1]", "i:0; while[i<1000000000000; i+:1]", "do[1000000000; 1]",
                  "g:{g x}; g 1", "h:{x+1}; k:0; while[1; k:h k]"}) {
    interruptFlag = 1;
    K z = X(text);
    EXPECT_EQ(z, nullptr) << text;
    EXPECT_STREQ(state.unwind.errmsg, "break") << text;
    EXPECT_EQ(interruptFlag, 0) << text;
    clearError();
    state.unwind.leaving = Unwind::None;
  }
}

TEST_F(Execute, InterruptStopsARecursionInIntegerCode) {
  // The flag rises while the calls run as integer code, which gives the call back to the full
  // way; that takes the interrupt at its next call.
  std::thread raise([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    interruptFlag = 1;
  });
  K z = X("t:{:[x<1;0;t[x-1]+t[x-1]]}; t 1; t 80");
  raise.join();
  EXPECT_EQ(z, nullptr);
  EXPECT_STREQ(state.unwind.errmsg, "break");
  EXPECT_EQ(interruptFlag, 0);
}

TEST_F(Execute, InterruptStopsALoopInIntegerCode) {
  // The loop gives the call back, and the full way takes the interrupt in its own loop.
  std::thread raise([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    interruptFlag = 1;
  });
  K z = X("u:{i:0; while[i<x; i+:1]; i}; u 1; u 9223372036854775807");
  raise.join();
  EXPECT_EQ(z, nullptr);
  EXPECT_STREQ(state.unwind.errmsg, "break");
  EXPECT_EQ(interruptFlag, 0);
}

TEST_F(Execute, InterruptStopsLoopCodeWithItsVariablesPutBack) {
  // A loop at the top of a line runs as loop code; the key stops it between turns, and what it
  // counted is in its variable.
  std::thread raise([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    interruptFlag = 1;
  });
  K z = X("lc:0; while[1; lc+:1]");
  raise.join();
  EXPECT_EQ(z, nullptr);
  EXPECT_STREQ(state.unwind.errmsg, "break");
  EXPECT_EQ(interruptFlag, 0);
  clearError();
  z = X("lc>1000");
  ASSERT_TRUE(z) << state.unwind.errmsg;
  EXPECT_EQ(Ik(z), 1);
  cd(z);
}

// The plan of the body of the lambda named name.
PlanHeader* bodyPlan(cS name) {
  K f = X(name);
  EXPECT_TRUE(f && f->t == T_FUNC && kVK(f, CACHE_WD)) << name;
  PlanHeader* h = f && kVK(f, CACHE_WD) ? planOf(kVK(f, CACHE_WD)) : nullptr;
  if (f) cd(f);
  return h;
}

TEST_F(Execute, IntegerCodeIsMadeForIntegerBodiesOnly) {
  K z = X(
      "fib:{:[x<2;x;fib[x-1]+fib[x-2]]}; fl:{x+1.5}; loc:{a:x; a+1}; kg:1; rd:{x+kg};"
      "br:{:[x; a:1; a:2]; a}; lw:{i:0; while[i<x; i+:1]}; (fib 10; fl 1; loc 1; rd 1; br 1; lw 1)");
  ASSERT_TRUE(z) << state.unwind.errmsg;
  cd(z);
  // A first call makes the frame; the second can run as integer code.
  z = X("(fib 10; fl 1; loc 1; rd 1; br 1; lw 1)");
  ASSERT_TRUE(z) << state.unwind.errmsg;
  cd(z);
  EXPECT_EQ(bodyPlan("fib")->codeState, CODE_READY);
  EXPECT_EQ(bodyPlan("rd")->codeState, CODE_READY);
  EXPECT_EQ(bodyPlan("loc")->codeState, CODE_READY);
  EXPECT_EQ(bodyPlan("fl")->codeState, CODE_NONE);  // a float literal
  EXPECT_EQ(bodyPlan("br")->codeState, CODE_NONE);  // a local assigned only in a branch
  EXPECT_EQ(bodyPlan("lw")->codeState, CODE_NONE);  // a loop's value is nil
  // A global that is no longer an integer: the body runs the full way from then on.
  z = X("kg:`s; rd 1");
  EXPECT_EQ(z, nullptr);
  EXPECT_EQ(bodyPlan("rd")->codeState, CODE_NONE);
}

TEST_F(Execute, RunsLeaveMemoryAsFound) {
  cS text =
      "f:{x+1}; r:{a:0; i:0; while[i<x; a:f a; i+:1]; a}; fib:{:[x<2;x;fib[x-1]+fib[x-2]]};"
      "(r 1000; fib 15; {x*x}'!100; +/{[a;b] a-b}'[!50;!50])";
  K warm = X(text);  // names and compiled bodies are made once
  ASSERT_TRUE(warm) << state.unwind.errmsg;
  cd(warm);
  F before = mUsed;
  K z = X(text);
  ASSERT_TRUE(z) << state.unwind.errmsg;
  cd(z);
  releaseDeferred();
  EXPECT_EQ(mUsed, before);
}

// Runs text, which must succeed, and lets its value go.
void run(cS text) {
  K z = X(text);
  ASSERT_TRUE(z) << text << ": " << state.unwind.errmsg;
  cd(z);
}

TEST_F(Execute, OrdinaryCodeStaysOnThePlan) {
  // Definitions, then a call that runs each body's shapes; the second call must not hand any
  // statement or part of one to the general walker.
  struct Case {
    cS define, call;
  } cases[] = {
      {"make:{:[x=0; (); (make x-1; make x-1)]}; check:{:[#x; 1+check[x 0]+check[x 1]; 1]}",
       "check make 6"},
      {"steps:{n:x; c:0; while[n>1; :[n!2; n:1+3*n; n:_ n%2]; c+:1]; c}; best:{m:0; i:1; while[i<x; m|:steps i; i+:1]; m}",
       "best 100"},
      {"sieve:{v:x#1; v[0 1]:0; i:2; while[i*i<x; if[v i; j:i*i; while[j<x; v[j]:0; j+:i]]; i+:1]; +/v}",
       "sieve 1000"},
      {"ws:`a`b`a`c; count:{d:.(); i:0; do[#x; w:x i; :[_n~d w; d[w]:1; d[w]+:1]; i+:1]; d}",
       "count ws"},
      {"split:{[s;d] $d\\$s}; fmt:{($x),\",n\",($x!97),\",\",$3*x}; parse:{f:split[x;\",\"]; (0$f 0; f 1; 0$f 2)}",
       "+/{(parse x)2}'fmt'!100"},
      {"run:{s:0.0; i:0; while[i<x; s+:i*0.5; i+:1]; s}", "run 100"},
      {"pairs:{(x +/ y; x ,' y; {x*2}'x; {x+y}/y)}", "pairs[1 2;3 4]"},
      {"qs:{if[2>#x; :x]; p:x 0; (qs x@&x<p),(x@&x=p),qs x@&x>p}", "qs 3 1 4 1 5 9 2 6"},
      {"one:{1}; m:(1 2;3 4); cell:{[i;j] one[]+m[i;j]}", "cell[1;0]"},
      // Brackets with an empty argument, a literal applied by brackets, a list with an empty
      // item.
      {"g3:{[a;b;c] a+b*c}; mixed:{(g3[x;;2] 3; {x+y}[x;1]; (x;;1))}", "mixed 4"},
  };
  for (const Case& c : cases) {
    run(c.define);
    run(c.call);
    uint64_t before = generalRuns;
    run(c.call);
    EXPECT_EQ(generalRuns, before) << c.call;
  }
}

TEST_F(Execute, CallsOfBodiesWithLiteralsKeepEveryBodyCurrent) {
  // Finding a literal's parameters and locals makes entries nothing compiled points into: two
  // functions with literals called in turn must not make each other compile again.
  run("f:{[v] +/{x*x}'v}; g:{[v] {a:x; a+y}/v}; (f 1 2 3; g 4 5)");
  I before = treeGeneration;
  for (int i = 0; i < 3; i++) run("(f 1 2 3; g 4 5)");
  EXPECT_EQ(treeGeneration, before);
}

TEST_F(Execute, DictionariesInLocalsKeepEveryBodyCurrent) {
  // No compiled name resolves through a parameter or local, so putting a dictionary there, a
  // new key into one, or a copy of one to write, leaves compiled bodies current; putting one in
  // a global still does not.
  run("mk:{[n] .,(`a;n)}; g:{[n] r:mk n; r:mk n+1; r[`b]:n; r[`a]}; D:mk 0; c:{[n] r:D; r[`a]:n; r[`a]}; (g 1; c 1)");
  I before = treeGeneration;
  run("(g 2; g 3; c 2; c 3)");
  EXPECT_EQ(treeGeneration, before);
  run("q:mk 4; q[`a]");
  EXPECT_NE(treeGeneration, before);
}

TEST_F(Execute, KeptClosureLetsTheCallsValuesGo) {
  // The closure a literal keeps for its next evaluation holds the values of the call it was
  // made in only while something uses it.
  run("b:0; h:{[v] +/{x*x}'v}; k:{[v] {x+v}[1]}; (h[!10]; k 1)");
  releaseDeferred();
  F before = mUsed;
  run("b:!100000; (h b; k b); b:0");
  releaseDeferred();
  EXPECT_EQ(mUsed, before);
}

}  // namespace
}  // namespace w
