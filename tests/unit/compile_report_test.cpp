// The compiler prints nothing: a name used undefined goes to the report the console installs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/startup.h"
#include "core/state.h"
#include "eval/execute.h"
#include "parse/compile.h"

namespace w {
namespace {

// Outlives each test, so SetUp clears it before the next one compares it.
std::string reported;
// The ';' after each name makes the number of reports visible: a second report of the same name
// would give "noSuchName;noSuchName;" and fail the comparison.
void capture(cS name) {
  reported += name;
  reported += ';';
}

struct CompileReport : ::testing::Test {
  static void SetUpTestSuite() {
    if (!NIL) kinit();
  }
  void SetUp() override {
    // The hook is a global, so TearDown puts this value back whichever hook the test installed.
    saved = undefinedNameReport;
    reported.clear();
    clearError();
    state.unwind.leaving = Unwind::None;
  }
  void TearDown() override {
    undefinedNameReport = saved;
    clearError();
    state.unwind.leaving = Unwind::None;
  }
  void (*saved)(cS) = nullptr;
};

TEST_F(CompileReport, UndefinedNameGoesToTheInstalledReport) {
  undefinedNameReport = capture;
  EXPECT_EQ(X("1+noSuchName"), nullptr);
  EXPECT_STREQ(state.unwind.errmsg, "value");
  EXPECT_EQ(reported, "noSuchName;");
}

TEST_F(CompileReport, NothingIsPrintedWithoutOne) {
  undefinedNameReport = nullptr;
  // Text still buffered from earlier output must go out first, or it would land in the capture.
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  K z = X("1+noSuchName");
  std::fflush(stdout);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(z, nullptr);
  EXPECT_STREQ(state.unwind.errmsg, "value");
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace w
