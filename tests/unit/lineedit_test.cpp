// Name completion and the plain reader's escape stripping: what Tab offers for the word before
// the cursor, and which bytes of cursor and function keys are dropped from a typed line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

#include "console/lineedit.h"
#include "console/startup.h"
#include "console/stdlib.h"
#include "eval/execute.h"

namespace w {
namespace {

struct Completion : ::testing::Test {
  static void SetUpTestSuite() {
    if (!NIL) kinit();
    static bool installed = false;
    if (!installed) installStandardLibrary();
    installed = true;
    K z = X("completionalpha:1;completionbeta:2;completiondict.inner:3");
    if (z) cd(z);
  }
};

bool has(const std::vector<std::string>& found, const std::string& word) {
  for (const std::string& w : found)
    if (w == word) return true;
  return false;
}

TEST_F(Completion, OffersNamesByKind) {
  struct Case {
    const char* line;
    size_t start;
    std::vector<std::string> expected;  // each must be offered
  } cases[] = {
      {"completiona", 0, {"completionalpha"}},
      {"1+completionb", 2, {"completionbeta"}},
      {"_ss", 0, {"_ss", "_ssr"}},
      {"x:_T", 2, {"_T"}},
      {".w.su", 0, {".w.sum"}},
      {".", 0, {".w", ".t"}},  // the root of the tree
      {"completiondict.in", 0, {"completiondict.inner"}},
      {"f[.w.completiona", 2, {".w.completionalpha"}},
  };
  for (const Case& c : cases) {
    size_t start = 99;
    std::vector<std::string> found = completions(c.line, &start);
    EXPECT_EQ(start, c.start) << c.line;
    for (const std::string& e : c.expected)
      EXPECT_TRUE(has(found, e)) << c.line << " should offer " << e;
  }
}

TEST_F(Completion, OffersOnlyWhatMatches) {
  size_t start = 0;
  for (const std::string& w : completions("completion", &start))
    EXPECT_EQ(w.rfind("completion", 0), 0u) << w;
  EXPECT_FALSE(has(completions("completiona", &start), "completionbeta"));
}

TEST_F(Completion, NothingForAnEmptyWordNumbersOrUnknownPaths) {
  for (const char* line :
       {"", "1+", "12", "nosuchprefixatall", ".nosuch.path.x", "a[", "completionalpha."}) {
    size_t start = 0;
    EXPECT_TRUE(completions(line, &start).empty()) << line;
  }
}

TEST_F(Completion, InsideAStringOffersFilesAndNeverNames) {
  char directory[] = "/tmp/wcompleteXXXXXX";
  ASSERT_TRUE(mkdtemp(directory));
  std::string base = directory;
  std::fclose(std::fopen((base + "/data_one.txt").c_str(), "w"));
  mkdir((base + "/data_dir").c_str(), 0700);
  size_t start = 0;
  std::vector<std::string> found = completions("0:\"" + base + "/data_", &start);
  EXPECT_EQ(start, 3u);
  EXPECT_TRUE(has(found, base + "/data_one.txt"));
  EXPECT_TRUE(has(found, base + "/data_dir/"));  // a directory ends in a slash, ready for more
  std::remove((base + "/data_one.txt").c_str());
  rmdir((base + "/data_dir").c_str());
  rmdir(directory);
  EXPECT_TRUE(completions("\"completiona", &start).empty());
  EXPECT_TRUE(completions("\"", &start).empty());
  EXPECT_TRUE(completions("\"a\\\"completiona", &start).empty());  // an escaped quote stays inside
  EXPECT_FALSE(completions("\"a\" completiona", &start).empty());  // after the string closes
}

TEST(StripEscapes, DropsKeySequencesAndKeepsText) {
  struct Case {
    std::string typed, kept;
    bool dropped;
  } cases[] = {
      {"1+2\n", "1+2\n", false},
      {"1+2\x1b[A\n", "1+2\n", true},             // up arrow
      {"a\x1b[1;5Cb\n", "ab\n", true},            // ctrl and right arrow, with parameters
      {"\x1bOPx\n", "x\n", true},                 // F1 (SS3)
      {"[1\x1b[3~]\n", "[1]\n", true},            // delete key; the typed brackets stay
      {"x\x1b\n", "x\n", true},                   // a lone escape before the line end
      {"caf\xc3\xa9\n", "caf\xc3\xa9\n", false},  // bytes of 128 and more are text
  };
  for (Case& c : cases) {
    std::string line = c.typed;
    EXPECT_EQ(stripEscapes(line), c.dropped) << c.typed;
    EXPECT_EQ(line, c.kept) << c.typed;
  }
}

}  // namespace
}  // namespace w
