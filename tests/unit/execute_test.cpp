// The executor's compiled statements: an interrupt stops a loop or a recursion at its next
// turn, and running code leaves the memory in use as it found it.
#include <gtest/gtest.h>

#include <cstring>

#include "console/startup.h"
#include "core/interrupt.h"
#include "core/state.h"
#include "eval/execute.h"

namespace w {
namespace {

struct Execute : ::testing::Test {
  static void SetUpTestSuite() {
    if (!NIL) kinit();
  }
  void SetUp() override {
    kerr("(nil)");
    state.unwind.fer = Unwind::None;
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
    kerr("(nil)");
    state.unwind.fer = Unwind::None;
  }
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
