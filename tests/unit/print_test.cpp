// The value printer: the exact text of every kind of value in the complete form, the console
// limits on standard output, very deep nesting, and the helpers the format verb shares.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "console/startup.h"
#include "core/state.h"
#include "core/symbols.h"
#include "io/print.h"
#include "parse/primitives.h"
#include "verbs/format.h"

namespace w {
namespace {

// Builds values by hand, prints them and compares the text literally. The builders fill K objects
// directly, so the printer is tested without the parser; textOf then takes the complete form from
// repr, while consoleOf captures standard output, where long and deep values are cut. Both only
// borrow their argument, and the caller releases it afterwards. The later tests call the number,
// symbol and formatting helpers directly. Everything needs the interpreter to be started first,
// which the suite setup does once.
struct Print : ::testing::Test {
  static void SetUpTestSuite() {
    if (!NIL) kinit();
  }
};

// ---- value builders (each returns a new reference; list builders consume their items) ----

K ints(std::initializer_list<I> v) {
  // The type code picks the element storage: -1 integers, -2 floats, -3 characters, -4 symbols and
  // 0 a list of K values.
  K z = newK(-1, static_cast<I>(v.size()));
  I i = 0;
  for (I x : v) kI(z)[i++] = x;
  return z;
}
K floats(std::initializer_list<F> v) {
  K z = newK(-2, static_cast<I>(v.size()));
  I i = 0;
  for (F x : v) kF(z)[i++] = x;
  return z;
}
// The length comes from the std::string, so text with a nul byte inside keeps its full size when
// the caller passes an explicit count.
K chars(const std::string& s) {
  K z = newK(-3, static_cast<I>(s.size()));
  std::memcpy(kC(z), s.data(), s.size());
  return z;
}
K syms(std::initializer_list<cS> v) {
  K z = newK(-4, static_cast<I>(v.size()));
  I i = 0;
  for (cS x : v) kS(z)[i++] = sp(x);
  return z;
}
K sym(cS s) { return Ks(sp(s)); }
// A null item is allowed and stays an empty slot, which the projection test uses for an argument
// that is still open.
K list(std::initializer_list<K> v) {
  K z = newK(0, static_cast<I>(v.size()));
  I i = 0;
  for (K x : v) kK(z)[i++] = x;
  return z;
}
K dict(std::initializer_list<std::pair<cS, K>> v) {
  K z = newK(T_DICT, static_cast<I>(v.size()));
  I i = 0;
  // The new entry goes straight into the slot without a cd, so the dictionary takes over the only
  // reference.
  for (auto& e : v) kK(z)[i++] = newE(sp(e.first), e.second);
  return z;
}
K lambda(cS body) {
  K f = Kv();
  // n tells the kinds of function apart: 3 has its source text in CODE, native uses 2, and derived
  // keeps what Kv sets.
  f->n = 3;
  kVK(f, CODE) = chars(body);
  return f;
}
// Meant for printing only; no test here calls it.
K native() {
  K f = Kv();
  f->n = 2;
  kVK(f, CODE) = list({Ki(1), Ki(0)});
  return f;
}

// A derived verb: each item is a table row (an integer) or a value captured in a slot.
struct Item {
  L row;
  K value;  // consumed
  // Both constructors are implicit so that a braced list can mix rows and values. A null value is
  // what marks an entry as a row.
  Item(L r) : row(r), value(nullptr) {}
  Item(K v) : row(0), value(v) {}
};
K derived(std::initializer_list<Item> items) {
  K f = Kv();
  // One slot more than there are items: +/ takes three. The loop leaves the last slot as newK made
  // it, and that slot ends the code.
  K code = newK(-4, static_cast<I>(items.size()) + 1);
  I i = 0;
  for (const Item& it : items) {
    if (!it.value) {
      kV(code)[i++] = item(it.row);
      continue;
    }
    K entry = newE(LS, it.value);
    // A reference to the field itself, because kap gets its address and may replace the pointer;
    // with a local copy f could keep a stale one.
    K& locals = kVK(f, LOCALS);
    EXPECT_NE(kap(&locals, &entry), nullptr);
    // The list keeps the entry alive from here on, so the builder drops its own reference.
    cd(entry);
    // The code holds the address of the value slot inside the entry just appended, not the value
    // itself. The entry is a separate object, so later appends to the list do not move that slot.
    kV(code)[i++] = &kK(kK(locals)[locals->n - 1])[1];
  }
  kVK(f, CODE) = code;
  return f;
}

std::string textOf(K a) {
  K s = repr(a);
  EXPECT_NE(s, nullptr);
  // Returning a marker lets the comparison fail with a readable message instead of reading through
  // a null pointer.
  if (!s) return "<null>";
  EXPECT_EQ(s->t, -3);
  EXPECT_EQ(kC(s)[s->n], 0) << "terminator";
  std::string r(kC(s), static_cast<size_t>(s->n));
  cd(s);
  return r;
}

// A null target makes printAtDepth write to standard output, where the console limits apply. The
// other path goes through show, which also ends the line.
std::string consoleOf(K a, bool viaShow = false) {
  ::testing::internal::CaptureStdout();
  if (viaShow) show(a);
  else printAtDepth(nullptr, a, 0, 0, 0, 0);
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

struct Case {
  cS name;
  // A factory rather than a value, so that checkAll makes each value just before printing it and
  // releases it before the next.
  std::function<K()> make;
  std::string text;
};

void checkAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    K v = c.make();
    EXPECT_EQ(textOf(v), c.text) << c.name;
    cd(v);
  }
}

const F nan_ = std::numeric_limits<F>::quiet_NaN();
const F inf_ = std::numeric_limits<F>::infinity();

// Seven significant digits decide the float form: 9999999 fits and prints as 9999999.0, while
// 12345678 needs eight and becomes 1.234568e+07. A vector of one item starts with a comma to set
// it apart from an atom.
TEST_F(Print, Numbers) {
  checkAll({
      {"int atom", [] { return Ki(5); }, "5"},
      {"negative int", [] { return Ki(-42); }, "-42"},
      {"int vector",
       [] {
         return ints({1, 2, 3});
       },
       "1 2 3"},
      {"one-element int vector", [] { return ints({7}); }, ",7"},
      {"empty int vector", [] { return ints({}); }, "!0"},
      {"int specials",
       [] {
         return ints({IN, NII, II, 0});
       },
       "0N -0I 0I 0"},
      {"int null atom", [] { return Ki(IN); }, "0N"},
      {"extreme ints",
       [] {
         // These lie right beside the special values and must still print as digits.
         return ints({IN + 2, II - 1});
       },
       "-9223372036854775806 9223372036854775806"},
      {"float vector of whole numbers",
       [] {
         // Only the last number gets the .0, which is enough to mark the whole vector as floats.
         return floats({1, 2, 3});
       },
       "1 2 3.0"},
      {"float vector ending in a fraction",
       [] {
         return floats({1, 2.5});
       },
       "1 2.5"},
      {"float atom", [] { return Kf(2.5); }, "2.5"},
      {"whole float atom", [] { return Kf(2); }, "2.0"},
      {"negative zero", [] { return Kf(-0.0); }, "-0.0"},
      {"exponent form", [] { return Kf(1e20); }, "1e+20"},
      {"seven digits", [] { return Kf(1.0 / 3); }, "0.3333333"},
      {"largest plain whole", [] { return Kf(9999999); }, "9999999.0"},
      {"rounded to exponent", [] { return Kf(12345678); }, "1.234568e+07"},
      {"small", [] { return Kf(1e-5); }, "1e-05"},
      {"float specials",
       [] {
         return floats({nan_, -inf_, inf_});
       },
       "0n -0i 0i"},
      {"special last gets no point",
       [] {
         return floats({1, nan_});
       },
       "1 0n"},
      {"one-element float vector", [] { return floats({7}); }, ",7.0"},
      {"empty float vector", [] { return floats({}); }, "0#0.0"},
  });
}

// Characters with a letter escape use it, and the other unprintable bytes become exactly three
// octal digits. The fixed width keeps a following character from being read as part of the number.
TEST_F(Print, CharactersAndSymbols) {
  checkAll({
      {"escapes", [] { return chars("a\t\""); }, "\"a\\t\\\"\""},
      {"control letters", [] { return chars("\b\n\r\\"); }, "\"\\b\\n\\r\\\\\""},
      {"octal", [] { return chars(std::string("\001\177\377", 3)); }, "\"\\001\\177\\377\""},
      {"nul byte", [] { return chars(std::string("a\0b", 3)); }, "\"a\\000b\""},
      {"one-character string", [] { return chars("x"); }, ",\"x\""},
      {"character atom", [] { return Kc('q'); }, "\"q\""},
      {"empty string", [] { return chars(""); }, "\"\""},
      {"symbol vector",
       [] {
         return syms({"a", "b.c"});
       },
       "`a `b.c"},
      {"quoted name", [] { return sym("a b"); }, "`\"a b\""},
      {"quoted names",
       [] {
         // Names that cannot stand bare: a digit at the start or after a dot, two dots at the end,
         // three dots in a row, or a lone dot.
         return syms({".5", "1a", "a..", "...", "x...y", "."});
       },
       "`\".5\" `\"1a\" `\"a..\" `\"...\" `\"x...y\" `\".\""},
      {"plain dotted names",
       [] {
         // One trailing dot, or two dots between letters, still make a plain name.
         return syms({".a.b", "a.", "a_1", "a..b"});
       },
       "`.a.b `a. `a_1 `a..b"},
      {"empty symbol", [] { return sym(""); }, "`"},
      {"empty symbol vector", [] { return syms({}); }, "0#`"},
      {"one-element symbol vector", [] { return syms({"a"}); }, ",`a"},
  });
}

// Simple items are joined with semicolons on one line. One string, non-empty vector or nested list
// among them puts each item on its own line, indented by one column for each open parenthesis.
TEST_F(Print, ListsAndDictionaries) {
  checkAll({
      {"atoms",
       [] {
         return list({Ki(1), Ki(2)});
       },
       "(1;2)"},
      {"vectors go one per line",
       [] {
         return list({ints({1, 2}), ints({3, 4})});
       },
       "(1 2\n 3 4)"},
      {"one item",
       [] {
         return list({ints({1, 2})});
       },
       ",1 2"},
      {"empty", [] { return list({}); }, "()"},
      {"strings go one per line",
       [] {
         return list({chars("ab"), chars("cd")});
       },
       "(\"ab\"\n \"cd\")"},
      {"an empty string is enough",
       [] {
         return list({Ki(1), chars("")});
       },
       "(1\n \"\")"},
      {"an empty vector is not",
       [] {
         return list({Ki(1), ints({})});
       },
       "(1;!0)"},
      {"nil item",
       [] {
         // A nil item prints as nothing, so only its separators show.
         return list({Ki(1), _n(), Ki(2)});
       },
       "(1;;2)"},
      {"nested indentation",
       [] {
         return list({Ki(1), list({Ki(2), ints({3, 4})})});
       },
       "(1\n (2\n  3 4))"},
      {"mixed",
       [] {
         return list({Ki(1), Kf(2.5), sym("a"), Kc('c')});
       },
       "(1;2.5;`a;\"c\")"},
      {"dictionary",
       [] {
         // A dictionary prints as a dot and a list of name, value and empty third field. The dot
         // takes a column too, so the second line starts with two spaces.
         return dict({{"a", Ki(1)}, {"b", Ki(2)}});
       },
       ".((`a;1;)\n  (`b;2;))"},
      {"one-entry dictionary",
       [] {
         return dict({{"a", Ki(1)}});
       },
       ".,(`a;1;)"},
      {"empty dictionary", [] { return Kd(); }, ".()"},
      {"dictionary inside a list",
       [] {
         return list({Ki(1), dict({{"a", Ki(2)}})});
       },
       "(1\n .,(`a;2;))"},
      {"nil", [] { return _n(); }, ""},
  });
}

TEST_F(Print, Functions) {
  // The first row of a pair is the one-argument form, printed with an extra colon: row 21 gives +:
  // and row 22 gives +.
  L plus1 = DT_VERB_OFFSET, plus2 = DT_VERB_OFFSET + 1;
  L over = offsetOver, each = offsetEach, eachright = offsetEachright, eachpair = offsetEachpair;
  L zeroColon = DT_SPECIAL_VERB_OFFSET;
  checkAll({
      {"lambda", [] { return lambda("x+y"); }, "{x+y}"},
      {"projection",
       [] {
         K f = lambda("x+y");
         // The null slot is the open argument and prints as nothing after the semicolon.
         kVK(f, CONJ) = list({Ki(1), nullptr});
         return f;
       },
       "{x+y}[1;]"},
      {"plus over",
       [=] {
         return derived({plus2, over});
       },
       "+/"},
      {"plus each right",
       [=] {
         return derived({plus2, eachright});
       },
       "+/:"},
      {"plus each pair",
       [=] {
         return derived({plus2, eachpair});
       },
       "+':"},
      {"monadic plus each",
       [=] {
         return derived({plus1, each});
       },
       "+:'"},
      {"bound noun",
       [=] {
         return derived({Item(Ki(2)), plus2});
       },
       "2+"},
      {"monadic numbered verb",
       [=] {
         return derived({zeroColon, each});
       },
       "0::'"},
      {"dyadic numbered verb",
       [=] {
         return derived({zeroColon + 1, over});
       },
       "0:/"},
      {"lambda operand is parenthesised",
       [=] {
         return derived({Item(lambda("x")), each});
       },
       "({x})'"},
      {"native operand shows empty brackets",
       [=] {
         return derived({Item(native()), over});
       },
       "()/"},
      {"derived operand",
       [=] {
         // The outer function's locals own the inner one, so releasing the outer value frees both.
         return derived({Item(derived({plus2, over})), each});
       },
       "(+/)'"},
      {"native function", [] { return native(); }, ""},
      {"function in a list",
       [] {
         return list({lambda("x"), Ki(1)});
       },
       "({x};1)"},
  });
}

TEST_F(Print, ConsoleLimits) {
  // Each item equals its index, so the printed numbers show where the cut falls: 501 items are 0
  // to 500.
  K v = newK(-1, 1000);
  for (I i = 0; i < 1000; i++) kI(v)[i] = i;
  std::string shown = consoleOf(v);
  // Stops the test before size() - 12 could wrap around to a huge position.
  ASSERT_GT(shown.size(), 12u);
  EXPECT_EQ(shown.substr(shown.size() - 12), " 499 500 ...");
  std::string full = textOf(v);
  EXPECT_EQ(full.substr(full.size() - 8), " 998 999");
  cd(v);

  // 501 items, the separator, then the mark in place of the rest.
  K l = newK(0, 600);
  for (I i = 0; i < 600; i++) kK(l)[i] = Ki(i);
  shown = consoleOf(l);
  EXPECT_EQ(shown.substr(shown.size() - 13), ";499;500;...)");
  EXPECT_EQ(shown.substr(0, 5), "(0;1;");
  cd(l);

  K s = chars(std::string(600, 'a'));
  // Characters have no separator, so the mark follows the 501st directly and the closing quote is
  // still written.
  EXPECT_EQ(consoleOf(s), "\"" + std::string(501, 'a') + "...\"");
  // 600 characters and two quotes.
  EXPECT_EQ(textOf(s).size(), 602u);
  cd(s);

  // Exactly 501 items are shown whole.
  K e = newK(-1, 501);
  // The contents do not matter here, only the count.
  EXPECT_EQ(consoleOf(e).find("..."), std::string::npos);
  cd(e);

  // Levels deeper than 19 show as "...".
  K deep = Ki(1);
  // Each level adds one comma. Levels 0 to 19 print theirs, which makes 20, and level 20 is
  // replaced by the mark.
  for (int i = 0; i < 25; i++) deep = list({deep});
  EXPECT_EQ(consoleOf(deep), std::string(20, ',') + "...");
  EXPECT_EQ(textOf(deep), std::string(25, ',') + "1");
  cd(deep);

  K deepLines = Ki(1);
  // Two items at each level force the line form, where the indent grows by one column per level.
  // The mark therefore stands after 20 spaces, and no line may start with 21.
  for (int i = 0; i < 25; i++) deepLines = list({Ki(0), deepLines});
  std::string cut = consoleOf(deepLines);
  EXPECT_NE(cut.find("\n" + std::string(20, ' ') + "..."), std::string::npos) << cut;
  EXPECT_EQ(cut.find("\n" + std::string(21, ' ')), std::string::npos);
  cd(deepLines);
}

TEST_F(Print, ShowWritesALine) {
  K v = ints({1, 2});
  EXPECT_EQ(consoleOf(v, true), "1 2\n");
  K n = _n();
  // Nil and a null pointer print nothing at all, not even an empty line.
  EXPECT_EQ(consoleOf(n, true), "");
  EXPECT_EQ(consoleOf(nullptr, true), "");
  ::testing::internal::CaptureStdout();
  // show hands back its argument without a new reference, so the single cd below is enough.
  EXPECT_EQ(show(v), v);
  ::testing::internal::GetCapturedStdout();
  cd(v);
  cd(n);
}

TEST_F(Print, IntoAnExistingStringAtDepth) {
  K z = chars(">");
  K v = ints({1, 2});
  // The string is passed by address because growing it may replace it. This call appends two
  // spaces and the vector; the later one, with 1 as its last argument, puts square brackets in
  // place of parentheses.
  printAtDepth(&z, v, 2, 1, 0, 0);
  K l = list({Ki(1), Ki(2)});
  printAtDepth(&z, l, 0, 0, 0, 1);
  EXPECT_EQ(std::string(kC(z), static_cast<size_t>(z->n)), ">  1 2[1;2]");
  cd(z);
  cd(v);
  cd(l);
}

TEST_F(Print, DeepNestingIntoAString) {
  // Code that used one stack frame per level would exhaust an ordinary stack at this depth. That
  // holds for printing and also for the final cd.
  constexpr I depth = 1000000;
  K deep = Ki(1);
  for (I i = 0; i < depth; i++) {
    K l = newK(0, 1);
    ASSERT_NE(l, nullptr);
    kK(l)[0] = deep;
    deep = l;
  }
  K s = repr(deep);
  ASSERT_NE(s, nullptr);
  // One comma for each level and the single digit at the end.
  ASSERT_EQ(s->n, depth + 1);
  EXPECT_EQ(kC(s)[depth], '1');
  EXPECT_EQ(std::string(kC(s), 10), std::string(10, ','));
  cd(s);
  EXPECT_EQ(consoleOf(deep), std::string(20, ',') + "...");
  cd(deep);
}

TEST_F(Print, LargeOutputIsComplete) {
  constexpr I n = 200000;
  K v = newK(-2, n);
  // Even the last value, 199999.5, has just seven significant digits, so nothing is rounded.
  for (I i = 0; i < n; i++) kF(v)[i] = static_cast<F>(i) + 0.5;
  std::string t = textOf(v);
  EXPECT_EQ(t.substr(0, 12), "0.5 1.5 2.5 ");
  EXPECT_EQ(t.substr(t.size() - 9), " 199999.5");
  cd(v);
}

TEST_F(Print, ReprReleasesItsTextWhenItCannotGrow) {
  K v = newK(-1, 5000);
  // Numbers of up to seven digits make a text long enough that the string has to grow while it is
  // written.
  for (I i = 0; i < 5000; i++) kI(v)[i] = i * 1000;
  // Each pass lets the failure strike one allocation later, until repr gets through without
  // meeting it. Every failing point on the way is thus tried once.
  for (I n = 1;; n++) {
    // Read anew on each pass, so a leak is reported for the very n that caused it.
    F before = mUsed;
    failAllocationAfter(n);
    K s = repr(v);
    // Switched off before anything else allocates, or the textOf call below could fail instead.
    failAllocationAfter(0);
    if (s) {
      EXPECT_EQ(textOf(v), std::string(kC(s), static_cast<size_t>(s->n)));
      cd(s);
      EXPECT_EQ(mUsed, before);
      break;
    }
    EXPECT_STREQ(state.unwind.errmsg, "wsfull");
    EXPECT_EQ(mUsed, before) << n;
    // Keeps the loop from running forever if repr never succeeds.
    ASSERT_LT(n, 100);
  }
  cd(v);
}

TEST_F(Print, SplitprintAppends) {
  K z = chars("x");
  splitprint(&z, "%d-%s", 5, "ab");
  // Long enough to show that one formatted piece of 2000 bytes is appended whole.
  std::string big(2000, 'b');
  splitprint(&z, "%s!", big.c_str());
  EXPECT_EQ(std::string(kC(z), static_cast<size_t>(z->n)), "x5-ab" + big + "!");
  EXPECT_EQ(kC(z)[z->n], 0);
  cd(z);
  ::testing::internal::CaptureStdout();
  // With a null target the text goes to standard output. The cast makes the argument match %lld
  // exactly, as variadic calls require.
  splitprint(nullptr, "%s %lld", "to", static_cast<long long>(7));
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "to 7");
}

// Digits are fine inside a part but not at its start, so a.b passes and a.5 does not. The last
// case is a byte above 127, negative where char is signed, and must not count as a letter.
TEST_F(Print, SimpleString) {
  struct {
    cS name;
    I simple;
  } cases[] = {
      {"", 1},   {"a", 1},   {"abc_1", 1}, {"a.b", 1}, {".a", 1},   {"a.", 1},  {"a..b", 1},
      {"_x", 1}, {"1a", 0},  {".", 0},     {"..", 0},  {"a..", 0},  {"...", 0}, {"x...y", 0},
      {".5", 0}, {"a.5", 0}, {"a b", 0},   {"a-b", 0}, {"\xe9", 0},
  };
  for (auto& c : cases) EXPECT_EQ(simpleString(c.name), c.simple) << '"' << c.name << '"';
}

// The answer is 1 only when the printed text would look like an integer. 12345678.0 is whole, but
// its seven-digit text already has a point and an exponent, so it needs nothing.
TEST_F(Print, Needspt0) {
  struct {
    F f;
    I needs;
  } cases[] = {
      {1.0, 1},  {-3.0, 1},       {0.0, 1},  {1.5, 0},  {1e20, 0},
      {1e-5, 0}, {12345678.0, 0}, {nan_, 0}, {inf_, 0}, {-inf_, 0},
  };
  for (auto& c : cases) EXPECT_EQ(needspt0(c.f), c.needs) << c.f;
}

// The fast conversions must give exactly what the printf formats give.
TEST_F(Print, ConversionsMatchPrintf) {
  // A fixed seed gives the same numbers on every run, so a failure can be repeated.
  std::mt19937_64 random(7);
  // Hand-picked edges: signed zero, the seven-digit limit, the smallest subnormal and rounding
  // ties. 9999999.5 rounds up to eight digits, which also switches the form to 1e+07.
  std::vector<F> floats = {0.0, -0.0, 1.0, -1.0, 0.5, 9999999.0, 10000000.0, -9999999.0, 1e15,
                           1e300, 5e-324, 0.1, 123456.75, 2.5e-7, 4503599627370497.0,
                           // exact binary ties at the seventh digit
                           1234.5625, 1234.5675, 9999999.5, 99999995.0, 0.125, 1.0000005};
  for (int i = 0; i < 50000; i++) {
    // Whole numbers on both sides of the seven-digit limit. The cast comes before the subtraction
    // because unsigned arithmetic would wrap for negative results.
    floats.push_back(static_cast<F>(static_cast<int64_t>(random() % 40000000) - 20000000));
    // Multiples of 1/64 are exact in binary, so many of them fall precisely halfway at the seventh
    // digit.
    floats.push_back(static_cast<F>(static_cast<int64_t>(random() % 200000) - 100000) / 64.0);
    // Random bit patterns reach the whole exponent range, which the two lines above do not.
    uint64_t bits = random();
    F f;
    std::memcpy(&f, &bits, sizeof f);
    // Infinities and NaN are left out, since the printer has its own spellings for them.
    if (std::isfinite(f)) floats.push_back(f);
  }
  C mine[FLOAT_TEXT_MAX], theirs[FLOAT_TEXT_MAX];
  for (F f : floats) {
    I k = formatG(mine, f);
    std::snprintf(theirs, sizeof theirs, "%.*g", static_cast<int>(PP), f);
    // The text is built from the returned length, so the check does not depend on a terminator.
    ASSERT_EQ(std::string(mine, static_cast<size_t>(k)), theirs) << f;
  }
  // formatInt writes the special values as plain digits; the names 0N and 0I come from the
  // printer. IN is also the one value whose negation overflows.
  std::vector<I> ints = {0, 1, -1, 9, 10, IN, II, NII};
  // Shifting by 0 to 63 bits spreads the magnitudes, so short numbers occur as often as long ones.
  for (int i = 0; i < 20000; i++) ints.push_back(static_cast<I>(random()) >> (random() % 64));
  for (I v : ints) {
    I k = formatInt(mine, v);
    std::snprintf(theirs, sizeof theirs, "%lld", static_cast<long long>(v));
    ASSERT_EQ(std::string(mine, static_cast<size_t>(k)), theirs);
  }
}

TEST_F(Print, CodeItemsInSymbols) {
  // A symbol atom holding a table index prints nothing; a name never reads as an item.
  K a = Ks(static_cast<S>(item(DT_VERB_OFFSET)));
  EXPECT_EQ(textOf(a), "");
  cd(a);
  // In a vector the names still go to the target and the items are dumped on standard output.
  K v = newK(-4, 3);
  kS(v)[0] = static_cast<S>(item(DT_VERB_OFFSET));
  kS(v)[1] = sp("a");
  ::testing::internal::CaptureStdout();
  // Only the name prints, but both separators remain: one space before it and one after. The third
  // slot was never set and adds no text.
  EXPECT_EQ(textOf(v), " `a ");
  EXPECT_FALSE(::testing::internal::GetCapturedStdout().empty());
  cd(v);
  // Both ends of the table, row 0 and row DT_SIZE, count as items and not as names.
  EXPECT_FALSE(isNameItem(item(0)));
  EXPECT_FALSE(isNameItem(item(DT_SIZE)));
  EXPECT_TRUE(isNameItem(sp("a")));
}

}  // namespace
}  // namespace w
