// Records large enough to be parsed in chunks, under allocation failure: every failing
// allocation in turn gives "wsfull" and releases everything the parse had made; the parse that
// succeeds gives every row.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/startup.h"
#include "core/state.h"
#include "eval/execute.h"

namespace w {
namespace {

struct Records : ::testing::Test {
  static void SetUpTestSuite() {
    if (!NIL) kinit();
  }
  void TearDown() override {
    failAllocationAfter(0);
    clearError();
    state.unwind.leaving = Unwind::None;
  }
};

// A file of a little over a megabyte in few long records, so that it is cut into chunks while
// the strings it makes stay few enough to fail each allocation in turn; a few strings are
// longer than the small blocks.
std::string writeFile(cS name, bool quoted) {
  std::string path = std::string(::testing::TempDir()) + name;
  FILE* f = std::fopen(path.c_str(), "w");
  std::string text(700, 'x'), longer(40000, 'y');
  for (int i = 0; i < 1600; i++) {
    if (i % 400 == 7)  // a few strings too long for the blocks taken in bulk
      std::fprintf(f, "%d,%d.5,%s,s%d\n", i, i, longer.c_str(), i % 7);
    else if (quoted && i % 3 == 0)
      std::fprintf(f, "%d,%d.5,\"%s\"\"\n%s\",s%d\n", i, i, text.c_str(), text.c_str(), i % 7);
    else std::fprintf(f, "%d,%d.5,%s,s%d\n", i, i, text.c_str(), i % 7);
  }
  std::fclose(f);
  return path;
}

TEST_F(Records, EveryFailingAllocationReleasesWhatTheParseMade) {
  for (bool quoted : {false, true}) {
    std::string path = writeFile(quoted ? "records_quoted.csv" : "records_plain.csv", quoted);
    std::string text = "(\"IFCS\";\",\") 0: \"" + path + "\"";
    K z = X(text.c_str());
    ASSERT_NE(z, nullptr) << path;
    cd(z);
    // The strings come one per row: fail the first allocations, a spread of the middle ones and
    // those around the end, where the parse succeeds.
    bool done = false;
    for (I n = 1; !done; n += n < 40 ? 1 : n < 1500 ? 37 : 1) {
      ASSERT_LT(n, 5000) << path;
      F before = mUsed;
      failAllocationAfter(n);
      z = X(text.c_str());
      failAllocationAfter(0);
      if (!z) {
        EXPECT_STREQ(state.unwind.errmsg, "wsfull") << path << " failing allocation " << n;
        EXPECT_EQ(mUsed, before) << path << " leaked at failing allocation " << n;
        clearError();
        state.unwind.leaving = Unwind::None;
        continue;
      }
      ASSERT_EQ(z->n, 4) << path;
      for (I c = 0; c < z->n; c++) EXPECT_EQ(kK(z)[c]->n, 1600) << path;
      cd(z);
      EXPECT_EQ(mUsed, before) << path << " leaked";
      done = true;
    }
    std::remove(path.c_str());
  }
}

}  // namespace
}  // namespace w
