// Input completeness: results for whole texts, line-by-line feeding with one stack, the stack
// itself, and the marks the check leaves for the scanner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/startup.h"
#include "parse/complete.h"

namespace w {
namespace {

struct Complete : ::testing::Test {
  static void SetUpTestSuite() {
    if (!NIL) kinit();
  }
  void TearDown() override { failAllocationAfter(0); }
};

I check(const std::string& text) {
  PDA p = nullptr;
  I r = complete(text.data(), static_cast<I>(text.size()), &p, nullptr);
  pdafree(p);
  return r;
}

// One letter per class, upper case on a token's first character, "." for unmarked.
std::string render(const I* m, I n) {
  static const char letters[] = ".ibepfqsndvac";
  std::string out;
  for (I i = 0; i < n; i++) {
    I c = m[i] < 0 ? -m[i] : m[i];
    char l = c < MARK_COUNT ? letters[c] : '?';
    out += m[i] < 0 ? static_cast<char>(l - 32) : l;
  }
  return out;
}

struct Case {
  const char* text;
  I result;
};

TEST_F(Complete, WholeTexts) {
  const Case cases[] = {
      {"1+2", COMPLETE_YES},
      {"", COMPLETE_YES},
      {"(1+2", COMPLETE_OPEN},
      {"(1+2]", COMPLETE_UNMATCHED},
      {"1)", COMPLETE_UNMATCHED},
      {"{a[(1)]}", COMPLETE_YES},
      {"{a[(1])}", COMPLETE_UNMATCHED},
      {"\"(\"", COMPLETE_YES},  // brackets inside strings are ordinary
      {"\"abc", COMPLETE_OPEN},
      {"\"a\\\"b\"", COMPLETE_YES},  // an escaped quote does not end the string
      {"\"a\\\"", COMPLETE_OPEN},
      {"\"a\\\\\"", COMPLETE_YES},   // an escaped backslash does
      {"/ ((", COMPLETE_YES},        // a comment at line start
      {"x /((", COMPLETE_YES},       // a comment after a space
      {"x/(", COMPLETE_OPEN},        // an adverb, not a comment
      {"x /(\n(", COMPLETE_OPEN},    // the comment ends with its line
      {"\\ (", COMPLETE_OPEN},       // a backslash line still counts brackets
      {"\\ \"", COMPLETE_YES},       // but has no strings
      {"x:\"a\nb\"", COMPLETE_YES},  // a string may span lines
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.text), c.result) << c.text;
}

TEST_F(Complete, NestingLimit) {
  EXPECT_EQ(check(std::string(99, '(')), COMPLETE_OPEN);
  EXPECT_EQ(check(std::string(100, '(')), COMPLETE_NEST);
  EXPECT_EQ(check(std::string(50, '[') + std::string(50, '{')), COMPLETE_NEST);
  std::string deep = std::string(99, '(') + std::string(99, ')');
  EXPECT_EQ(check(deep), COMPLETE_YES);
}

// The console appends each line to its buffer and asks again with the same stack.
TEST_F(Complete, IncrementalFeed) {
  struct Feed {
    std::vector<const char*> lines;
    std::vector<I> results;
    I depth;  // parsedepth after the last line
  };
  const Feed feeds[] = {
      {{"(\n", "1)"}, {COMPLETE_OPEN, COMPLETE_YES}, 0},
      {{"{x+\n", "[1\n", "]}"}, {COMPLETE_OPEN, COMPLETE_OPEN, COMPLETE_YES}, 0},
      {{"\"ab\n", "cd\""}, {COMPLETE_OPEN, COMPLETE_YES}, 0},
      {{"(\"a\n", "b\n"}, {COMPLETE_OPEN, COMPLETE_OPEN}, 2},
      {{"x /(\n", "1"}, {COMPLETE_YES, COMPLETE_YES}, 0},
      {{"[\n", "1)"}, {COMPLETE_OPEN, COMPLETE_UNMATCHED}, 1},
  };
  for (const Feed& f : feeds) {
    PDA p = nullptr;
    std::string buffer;
    for (size_t k = 0; k < f.lines.size(); k++) {
      buffer += f.lines[k];
      EXPECT_EQ(complete(buffer.data(), static_cast<I>(buffer.size()), &p, nullptr), f.results[k])
          << "line " << k << " of " << buffer;
    }
    EXPECT_EQ(parsedepth(p), f.depth) << buffer;
    pdafree(p);
  }
}

// Earlier lines are not examined again: the stack remembers where it stopped.
TEST_F(Complete, ContinuesFromRememberedPosition) {
  PDA p = nullptr;
  std::string buffer = "((\n";
  EXPECT_EQ(complete(buffer.data(), static_cast<I>(buffer.size()), &p, nullptr), COMPLETE_OPEN);
  EXPECT_EQ(p->i, 3);
  EXPECT_EQ(parsedepth(p), 2);
  buffer[0] = ']';  // already examined, so not looked at again
  buffer += "))";
  EXPECT_EQ(complete(buffer.data(), static_cast<I>(buffer.size()), &p, nullptr), COMPLETE_YES);
  pdafree(p);
}

TEST_F(Complete, ParseDepth) {
  EXPECT_EQ(parsedepth(nullptr), 0);
  PDA p = nullptr;
  std::string text = "((\"";
  complete(text.data(), static_cast<I>(text.size()), &p, nullptr);
  EXPECT_EQ(parsedepth(p), 3);  // two brackets and the open string
  pdafree(p);
}

TEST_F(Complete, StackOperations) {
  PDA p = newPDA();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(peek(p), 0);
  EXPECT_EQ(pop(p), 0);
  EXPECT_EQ(bottom(p), 0);
  std::string pushed;
  for (int k = 0; k < 300; k++) {  // through several doublings of the buffer
    C c = static_cast<C>('a' + k % 26);
    ASSERT_EQ(push(p, c), 0);
    pushed += c;
  }
  EXPECT_EQ(p->n, 300);
  EXPECT_EQ(std::string(p->c), pushed);
  EXPECT_EQ(bottom(p), 'a');
  EXPECT_EQ(peek(p), pushed.back());
  for (int k = 299; k >= 0; k--) ASSERT_EQ(pop(p), pushed[static_cast<size_t>(k)]);
  EXPECT_EQ(p->n, 0);
  EXPECT_EQ(pop(p), 0);
  pdafree(p);
  pdafree(nullptr);
}

TEST_F(Complete, StackBlockComesFromThePool) {
  F before = mUsed;
  PDA p = newPDA();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(mUsed, before + 64);
  pdafree(p);
  EXPECT_EQ(mUsed, before);

  failAllocationAfter(1);
  PDA q = nullptr;
  EXPECT_EQ(complete("1", 1, &q, nullptr), COMPLETE_WSFULL);
  EXPECT_EQ(q, nullptr);
  EXPECT_EQ(mUsed, before);
}

TEST_F(Complete, Marks) {
  struct MarkCase {
    const char* text;
    const char* marks;
  };
  const MarkCase cases[] = {
      {"(a;b)c", "Ppppp."},   {"[1]", "Bbb"},
      {"{x}", "Fff"},         {"(a[1])", "Pppppp"},  // only the outermost span is marked
      {"()()", "PpPp"},                              // adjacent spans start anew
      {"(\")\")", "Ppppp"},                          // a string inside a span is part of it
      {"\"ab\"", "Qqqq"},     {"\"a\"\"b\"", "QqqQqq"},
      {"\"a\\\"\"", "Qqqqq"}, {"x /c(\n1", "..Iii.."},  // a comment ends before its newline
      {"/c", "Ii"},           {"x/y", "..."},           // an adverb is left to the scanner
      {"\\ (1)", "..Ppp"},
  };
  for (const MarkCase& c : cases) {
    I n = static_cast<I>(std::strlen(c.text));
    std::vector<I> m(static_cast<size_t>(n) + 1, 0);
    PDA p = nullptr;
    EXPECT_EQ(complete(c.text, n, &p, m.data()), COMPLETE_YES) << c.text;
    pdafree(p);
    EXPECT_EQ(render(m.data(), n), c.marks) << c.text;
    EXPECT_EQ(m[static_cast<size_t>(n)], 0) << c.text;
  }
}

}  // namespace
}  // namespace w
