// The scanner: the mark every character gets, the compaction, and the values of number,
// string and symbol literals.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "console/startup.h"
#include "core/state.h"
#include "core/symbols.h"
#include "parse/scanner.h"

namespace w {
namespace {

struct Scanner : ::testing::Test {
  static void SetUpTestSuite() {
    if (!NIL) kinit();
  }
  void SetUp() override { clearError(); }
  void TearDown() override { failAllocationAfter(0); }
};

// One letter per class, upper case on a token's first character, "." for unmarked.
std::string render(const std::vector<I>& m, I n) {
  static const char letters[] = ".ibepfqsndvac";
  std::string out;
  for (I i = 0; i < n; i++) {
    I v = m[static_cast<size_t>(i)];
    I c = v < 0 ? -v : v;
    char l = c < MARK_COUNT ? letters[c] : '?';
    out += v < 0 ? static_cast<char>(l - 32) : l;
  }
  return out;
}

// The marks of a text, or "error: <message>".
std::string marksOf(const std::string& text) {
  clearError();
  I n = static_cast<I>(text.size());
  std::vector<I> m(static_cast<size_t>(n) + 1, 0);
  if (mark(text.data(), n, m.data())) return std::string("error: ") + state.unwind.errmsg;
  return render(m, n);
}

// A marked and compacted text, the way the compiler holds it.
struct Scanned {
  std::string text;
  std::vector<I> m;
  I n = 0;
  bool ok = false;
  explicit Scanned(const std::string& source) : text(source), m(source.size() + 1, 0) {
    I length = static_cast<I>(source.size());
    ok = mark(text.data(), length, m.data()) == 0;
    if (ok) n = compact(text.data(), m.data(), length);
    text.resize(static_cast<size_t>(n));
  }
};

struct MarkCase {
  const char* text;
  const char* marks;
};

// Letters: i ignore, b bracket, e end, p paren, f brace, q quote, s symbol, n name,
// d number, v verb, a adverb, c conditional.
TEST_F(Scanner, Marks) {
  const MarkCase cases[] = {
      {"1+2", "DVD"},
      {"a:1;b", "NVDEN"},
      {"a\n b", "NEiN"},
      {"f[1]", "NBbb"},
      {"{x}", "Fff"},
      {"(1)+x", "PppVN"},
      {"x:\"s\"", "NVQqq"},
      // The minus sign: part of a number after white space, a verb after a noun.
      {"x -1", "NiDd"},
      {"x-1", "NVD"},
      {"(1)-1", "PppVD"},
      {"a[1]-1", "NBbbVD"},
      {"`a-1", "SsVD"},
      {"1-1", "DVD"},
      {"1 -1", "DdDd"},
      {"-1", "Dd"},
      {"+-1", "VDd"},
      {"- 1", "ViD"},
      {"-.5", "Ddd"},
      // Numbers and their trailing white space.
      {"1 2 3", "DdDdD"},
      {"1 2.5", "DdDdd"},
      {"1e5", "Ddd"},
      {"1.e5", "Dddd"},
      {"1.5e-3", "Dddddd"},
      {".5", "Dd"},
      {"2.", "Dd"},
      {"1 /c", "DdIi"},
      {"1 \n2", "DdED"},  // the trailing white space stops at a newline
      // Special literals and the following-letter exception.
      {"0N", "Dd"},
      {"-0I", "Ddd"},
      {"0n 0i", "DddDd"},
      {"0Nx", "DNn"},
      {"0N+1", "DdVD"},
      // Names.
      {"a.b.c", "Nnnnn"},
      {".w.x", "Nnnn"},
      {"a.", "Nn"},
      {"a_b1", "Nnnn"},
      {"x.1", "NnD"},
      {"_n", "Nn"},
      {"_n+1", "NnVD"},
      // Symbols.
      {"`a`b", "SsSs"},
      {"`a.b", "Ssss"},
      {"`a.1", "SssD"},
      {"`", "S"},
      {"`1", "SD"},
      {"`.", "SV"},
      {"`\"a b\"", "Ssssss"},
      {"`a `b", "SsiSs"},
      // Verbs.
      {"0:x", "VvN"},
      {"6:`f", "VvSs"},
      {"0:[1]", "DCBbb"},  // a colon before a bracket is a conditional head first
      {"_abs x", "VvvviN"},
      {"_", "V"},
      {"x::1", "NVVD"},
      {"+:x", "VVN"},
      // Adverbs.
      {"+/x", "VAN"},
      {"f'x", "NAN"},
      {"f/:x", "NAaN"},
      {"f':x", "NAaN"},
      {"f\\:x", "NAaN"},
      {"f\\x", "NAN"},
      {"x /c", "NiIi"},   // a slash after a space is a comment
      {"x \\y", "NiVN"},  // a backslash after a space is the verb
      {"\\x", "AN"},      // at the start of a short text, an adverb
      {";\\\\", "EAA"},
      {"'x", "AN"},
      // Conditional heads.
      {"if[1;2]", "CcBbbbb"},
      {"do[3;x]", "CcBbbbb"},
      {"while[x]", "CccccBbb"},
      {":[1;2;3]", "CBbbbbbb"},
      {":[;1]", "VBbbb"},
      {"iff[1]", "NnnBbb"},
      {"if", "Nn"},
  };
  for (const MarkCase& c : cases) EXPECT_EQ(marksOf(c.text), c.marks) << c.text;
}

TEST_F(Scanner, UnclaimedCharactersFail) {
  const char* texts[] = {
      "1e",   // an exponent letter without digits
      "1e+",  // a sign without digits
      "1i",
      "x\xc3\xa9",  // bytes above 127 outside strings and comments
      "(1",         // incomplete
      "(1]",        // unmatched
      "\"abc",     "1a",
  };
  for (const char* t : texts) EXPECT_EQ(marksOf(t), "error: parse") << t;
  EXPECT_EQ(marksOf("\"\xc3\xa9\" /\xc3\xa9"), "QqqqiIii");  // fine inside strings and comments
}

TEST_F(Scanner, CompactKeepsTokens) {
  struct CompactCase {
    const char* text;
    const char* compacted;
    const char* marks;
  };
  const CompactCase cases[] = {
      {"a + 1 /c", "a+1 ", "NVDd"},
      {"x -1", "x-1", "NDd"},
      {"1 2 3", "1 2 3", "DdDdD"},
      {"`a `b", "`a`b", "SsSs"},
      {"f [ 1 ]\n  g", "f[ 1 ]\ng", "NBbbbbEN"},
      {"", "", ""},
  };
  for (const CompactCase& c : cases) {
    Scanned s(c.text);
    ASSERT_TRUE(s.ok) << c.text;
    EXPECT_EQ(s.text, c.compacted) << c.text;
    EXPECT_EQ(render(s.m, s.n), c.marks) << c.text;
    EXPECT_EQ(s.m[static_cast<size_t>(s.n)], 0);
  }
}

TEST_F(Scanner, TokenLength) {
  Scanned s("abc+12 `x\"q\"[1]");
  ASSERT_TRUE(s.ok);
  std::vector<I> lengths;
  for (I k = 0; k < s.n; k += lengths.back()) lengths.push_back(tokenLength(s.m.data(), s.n, k));
  EXPECT_EQ(lengths, (std::vector<I>{3, 1, 3, 2, 3, 3}));
}

// The value of the literal at the start of a text and the characters it used.
struct Literal {
  K x = nullptr;
  I used = -1;
  I n = 0;
};

Literal literal(const std::string& source) {
  Scanned s(source);
  Literal r;
  if (!s.ok) return r;
  r.n = s.n;
  switch (markClass(s.m[0])) {
    case MARK_NUMBER: r.x = numberRun(s.text.data(), s.m.data(), s.n, 0, &r.used); break;
    case MARK_SYMBOL: r.x = symbolRun(s.text.data(), s.m.data(), s.n, 0, &r.used); break;
    case MARK_QUOTE:
      r.used = tokenLength(s.m.data(), s.n, 0);
      r.x = stringLiteral(s.text.data(), r.used);
      break;
    default: break;
  }
  return r;
}

bool sameFloat(F a, F b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

TEST_F(Scanner, IntegerLiterals) {
  struct IntCase {
    const char* text;
    std::vector<I> values;  // one value: an atom
  };
  const IntCase cases[] = {
      {"42", {42}},
      {"-7", {-7}},
      {"1 2 3", {1, 2, 3}},
      {"1 -1", {1, -1}},
      {"0N", {IN}},
      {"0I", {II}},
      {"-0I", {NII}},
      {"-0N", {IN}},
      {"0N 1 0I", {IN, 1, II}},
      {"9223372036854775807", {II}},
      {"99999999999999999999", {II}},  // out of range saturates
      {"-9223372036854775807", {NII}},
      {"-9223372036854775808", {NII}},  // the null read as a number is minus infinity
      {"-99999999999999999999", {NII}},
      {"007", {7}},
  };
  for (const IntCase& c : cases) {
    Literal r = literal(c.text);
    ASSERT_NE(r.x, nullptr) << c.text;
    EXPECT_EQ(r.used, r.n) << c.text;
    if (c.values.size() == 1) {
      EXPECT_EQ(r.x->t, T_INT) << c.text;
      EXPECT_EQ(Ik(r.x), c.values[0]) << c.text;
    } else {
      ASSERT_EQ(r.x->t, -T_INT) << c.text;
      EXPECT_EQ(std::vector<I>(kI(r.x), kI(r.x) + r.x->n), c.values) << c.text;
    }
    cd(r.x);
  }
}

TEST_F(Scanner, FloatLiterals) {
  const F inf = FI;
  struct FloatCase {
    const char* text;
    std::vector<F> values;  // one value: an atom
  };
  const FloatCase cases[] = {
      {"2.5", {2.5}},      {"-.5", {-0.5}},       {"2.", {2.0}},
      {"1e3", {1000.0}},   {"1.5e-3", {0.0015}},  {"1E2", {100.0}},
      {"0n", {FN}},        {"0i", {inf}},         {"-0i", {-inf}},
      {"-0n", {FN}},       {"1 2.5", {1.0, 2.5}},  // one float makes the whole run float
      {"1 0n", {1.0, FN}}, {"0i 1", {inf, 1.0}},  {"1.5 0N 0I -0I", {1.5, FN, inf, -inf}},
      {"1e400", {inf}},    {"0.1", {0.1}},        {"123456789.123456789", {123456789.123456789}},
  };
  for (const FloatCase& c : cases) {
    Literal r = literal(c.text);
    ASSERT_NE(r.x, nullptr) << c.text;
    EXPECT_EQ(r.used, r.n) << c.text;
    if (c.values.size() == 1) {
      EXPECT_EQ(r.x->t, T_FLOAT) << c.text;
      EXPECT_TRUE(sameFloat(Fk(r.x), c.values[0])) << c.text << " gave " << Fk(r.x);
    } else {
      ASSERT_EQ(r.x->t, -T_FLOAT) << c.text;
      ASSERT_EQ(r.x->n, static_cast<I>(c.values.size())) << c.text;
      for (size_t k = 0; k < c.values.size(); k++)
        EXPECT_TRUE(sameFloat(kF(r.x)[k], c.values[k])) << c.text << " item " << k;
    }
    cd(r.x);
  }
}

// A run ends at the first token of another class; the compiler continues from there.
TEST_F(Scanner, NumberRunStopsAtOtherTokens) {
  Scanned s("1 2+3");
  ASSERT_TRUE(s.ok);
  I used = 0;
  K x = numberRun(s.text.data(), s.m.data(), s.n, 0, &used);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(used, 3);
  EXPECT_EQ(x->t, -T_INT);
  EXPECT_EQ(x->n, 2);
  cd(x);
  x = numberRun(s.text.data(), s.m.data(), s.n, 4, &used);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(used, 1);
  EXPECT_EQ(Ik(x), 3);
  cd(x);
}

// The text of !1000000 read back must convert in one pass without per-item allocation.
TEST_F(Scanner, LongNumberRun) {
  const I count = 1000000;
  std::string text;
  for (I k = 0; k < count; k++) text += std::to_string(k) + (k + 1 < count ? " " : "");
  std::string floats = text + " 0.5";

  auto start = std::chrono::steady_clock::now();
  Literal ints = literal(text);
  Literal mixed = literal(floats);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  ASSERT_NE(ints.x, nullptr);
  EXPECT_EQ(ints.x->t, -T_INT);
  ASSERT_EQ(ints.x->n, count);
  bool inOrder = true;
  for (I k = 0; k < count; k++) inOrder &= kI(ints.x)[k] == k;
  EXPECT_TRUE(inOrder);
  ASSERT_NE(mixed.x, nullptr);
  EXPECT_EQ(mixed.x->t, -T_FLOAT);
  ASSERT_EQ(mixed.x->n, count + 1);
  EXPECT_EQ(kF(mixed.x)[count - 1], static_cast<F>(count - 1));
  EXPECT_EQ(kF(mixed.x)[count], 0.5);
  EXPECT_LT(seconds, 5.0);  // generous: a debug build does this in well under a second
  cd(ints.x);
  cd(mixed.x);
}

TEST_F(Scanner, StringLiterals) {
  struct StringCase {
    const char* text;
    std::string value;
    bool atom;
  };
  const StringCase cases[] = {
      {"\"abc\"", "abc", false},
      {"\"a\"", "a", true},
      {"\"\"", "", false},
      {"\"ab\"", "ab", false},
      {"\"\\101\"", "A", true},     // octal
      {"\"\\1014\"", "A4", false},  // at most three octal digits
      {"\"\\7x\"", "\7x", false},
      {"\"\\777\"", "\xff", true},  // capped at 255
      {"\"\\0\"", std::string(1, '\0'), true},
      {"\"\\b\\n\\r\\t\"", "\b\n\r\t", false},
      {"\"\\\"\"", "\"", true},
      {"\"\\\\\"", "\\", true},
      {"\"\\q\"", "q", true},  // any other character stands for itself
      {"\"a\nb\"", "a\nb", false},
  };
  for (const StringCase& c : cases) {
    Literal r = literal(c.text);
    ASSERT_NE(r.x, nullptr) << c.text;
    EXPECT_EQ(r.used, r.n) << c.text;
    if (c.atom) {
      EXPECT_EQ(r.x->t, T_CHAR) << c.text;
      EXPECT_EQ(Ck(r.x), c.value[0]) << c.text;
    } else {
      ASSERT_EQ(r.x->t, -T_CHAR) << c.text;
      EXPECT_EQ(std::string(kC(r.x), static_cast<size_t>(r.x->n)), c.value) << c.text;
      EXPECT_EQ(kC(r.x)[r.x->n], 0) << c.text;
    }
    cd(r.x);
  }
}

TEST_F(Scanner, UnescapeCounts) {
  const char in[] = "a\\tb\\101\\";
  EXPECT_EQ(unescaped_fill(nullptr, in, static_cast<I>(sizeof in - 1)), 5);
  char out[16] = {};
  EXPECT_EQ(unescaped_fill(out, in, static_cast<I>(sizeof in - 1)), 5);
  EXPECT_EQ(std::string(out), "a\tbA\\");  // a trailing backslash stands for itself
}

TEST_F(Scanner, SymbolLiterals) {
  struct SymbolCase {
    const char* text;
    std::vector<const char*> names;  // one name: an atom
  };
  const SymbolCase cases[] = {
      {"`a", {"a"}},
      {"`", {""}},
      {"`a.b", {"a.b"}},
      {"`.w.x", {".w.x"}},
      {"`\"a b\"", {"a b"}},
      {"`\"x\\ty\"", {"x\ty"}},
      {"`\"\"", {""}},
      {"`a`b", {"a", "b"}},
      {"`a `b.c `", {"a", "b.c", ""}},
      {"`x`\"y z\"", {"x", "y z"}},
  };
  for (const SymbolCase& c : cases) {
    Literal r = literal(c.text);
    ASSERT_NE(r.x, nullptr) << c.text;
    EXPECT_EQ(r.used, r.n) << c.text;
    if (c.names.size() == 1) {
      ASSERT_EQ(r.x->t, T_SYM) << c.text;
      EXPECT_EQ(Sk(r.x), sp(c.names[0])) << c.text;  // interned: the same pointer
    } else {
      ASSERT_EQ(r.x->t, -T_SYM) << c.text;
      ASSERT_EQ(r.x->n, static_cast<I>(c.names.size())) << c.text;
      for (size_t k = 0; k < c.names.size(); k++) EXPECT_EQ(kS(r.x)[k], sp(c.names[k])) << c.text;
    }
    cd(r.x);
  }
}

// Every literal either succeeds or fails with "wsfull", releasing what it made.
TEST_F(Scanner, LiteralsUnderAllocationFailure) {
  const char* texts[] = {"1 2 3", "2.5", "\"abc\"", "`a`b`c", "`zz", "\"q\""};
  for (const char* t : texts) {
    Literal first = literal(t);  // interns the names once: the table only grows
    ASSERT_NE(first.x, nullptr) << t;
    cd(first.x);
    for (I fail = 1;; fail++) {
      F before = mUsed;
      clearError();
      failAllocationAfter(fail);
      Literal r = literal(t);
      failAllocationAfter(0);
      if (r.x) {
        cd(r.x);
        break;
      }
      EXPECT_STREQ(state.unwind.errmsg, "wsfull") << t << " failing allocation " << fail;
      EXPECT_EQ(mUsed, before) << t << " failing allocation " << fail;
      ASSERT_LT(fail, 10) << t;
    }
  }
}

}  // namespace
}  // namespace w
