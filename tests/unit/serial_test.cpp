// The streaming writer of the byte form gives exactly the bytes of the one-buffer writer, for
// every kind of value, with large vectors passed straight through or staged at any alignment.
#include <gtest/gtest.h>

#include <string>

#include "console/startup.h"
#include "core/k.h"
#include "core/state.h"
#include "eval/execute.h"
#include "io/serial.h"

using namespace w;

namespace {

// Collects the pieces and counts the calls; can be told to fail at the n-th one.
struct Collector {
  std::string bytes;
  int calls = 0;
  int failAt = -1;
};

bool collect(V context, const C* p, I n) {
  Collector* c = static_cast<Collector*>(context);
  if (c->calls++ == c->failAt) {
    kerr("disk");
    return false;
  }
  c->bytes.append(p, static_cast<size_t>(n));
  return true;
}

std::string oneBuffer(K x, I y) {
  std::string s(static_cast<size_t>(rep(x, y)), '\0');
  EXPECT_EQ(wrep(x, s.data(), y), rep(x, y));
  return s;
}

class Serial : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!NIL) kinit();
  }
  // Suites run before this one may leave the unwinding flag raised.
  void SetUp() override { state.unwind.leaving = Unwind::None; }
};

TEST_F(Serial, StreamedBytesMatchTheOneBufferWriter) {
  const char* programs[] = {
      "5",
      "2.5",
      "\"c\"",
      "`sym",
      "`$40#\"long symbol \"",
      "_n",
      "!0",
      "\"\"",
      "()",
      "1 2 3",
      "!100000",
      "0.5*!70000",
      "200000#\"abc\"",
      "10000#`a`bcdefghijkl",
      "(1;\"ab\";`c;(2 3;,\"d\"))",
      // Large vectors after items of odd sizes, so they start at every alignment in the file.
      "(\"a\";!20000;\"bc\";!30000;\"def\";0.5*!40000;50000#\"x\";`$\"s\")",
      ".((`a;!100000);(`b;.,(`c;\"x\")))",
  };
  for (I y : {WIRE_FORM, FILE_FORM})
    for (const char* program : programs) {
      K x = X(program);
      ASSERT_TRUE(x) << program << ": " << state.unwind.errmsg;
      Collector c;
      I n = wrepStream(x, y, collect, &c);
      EXPECT_EQ(n, rep(x, y)) << program;
      EXPECT_TRUE(c.bytes == oneBuffer(x, y)) << program << " in form " << y;
      cd(x);
    }
}

TEST_F(Serial, AFailingSinkStopsTheWriteWithItsError) {
  K x = X("(\"a\";!1000000;\"b\";!1000000)");
  K f = X("(1;{x})");
  ASSERT_TRUE(x);
  ASSERT_TRUE(f);
  for (int failAt = 0; failAt < 3; failAt++) {
    Collector c;
    c.failAt = failAt;
    EXPECT_EQ(wrepStream(x, FILE_FORM, collect, &c), -1);
    EXPECT_STREQ(state.unwind.errmsg, "disk");
    EXPECT_EQ(c.calls, failAt + 1) << "no write after the failing one";
  }
  cd(x);
  Collector c;
  EXPECT_EQ(wrepStream(f, FILE_FORM, collect, &c), -1);
  EXPECT_STREQ(state.unwind.errmsg, "syntax");
  cd(f);
}

}  // namespace
