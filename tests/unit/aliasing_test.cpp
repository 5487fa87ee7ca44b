// Values shared between holders: whatever one holder changes, in place or by growing, the
// other holders keep what they saw, and running a case again gives back all its memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/startup.h"
#include "core/k.h"
#include "core/state.h"
#include "eval/execute.h"

namespace w {
namespace {

struct Case {
  cS name;
  cS program;  // statements, one console line each; FILE stands for a scratch data file's name
  cS check;    // an expression that must give 1
};

// A name of this run's own in the unit tests' scratch folder, which runs of other trees do not
// share.
const std::string& scratchName() {
  static const std::string name =
      std::string(::testing::TempDir()) + "w_aliasing_" + std::to_string(::getpid());
  return name;
}

// The text with every FILE replaced by the scratch name.
std::string withFile(cS text) {
  std::string s = text;
  for (size_t at; (at = s.find("FILE")) != std::string::npos;) s.replace(at, 4, scratchName());
  return s;
}

// googletest finds this overload by argument type and prints the name instead of the raw bytes of
// the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case cases[] = {
    {"nested item of a list held by two names", "a:(1 2;3 4)\nb:a\na[0;1]:9",
     "(b~(1 2;3 4))&a~(1 9;3 4)"},
    {"three levels down", "a:((1 2;3);4)\nb:a\na[0;0;1]:9", "b~((1 2;3);4)"},
    {"a list held inside two other lists", "c:1 2 3\na:(c;0)\nb:(c;1)\na[0;0]:9\nb[0],:4",
     "(c~1 2 3)&(a~(9 2 3;0))&b~(1 2 3 4;1)"},
    {"the same list twice in one list", "a:1 2\nl:(a;a)\nl[0;0]:9", "(l~(9 2;1 2))&a~1 2"},
    {"a dictionary entry reached through two names",
     "d:.((`a;1 2);(`b;3))\ne:d\nd[`a;0]:9\nd[`c]:4", "(e[`a]~1 2)&(e[`c]~_n)&d[`a]~9 2"},
    {"the entries of a dictionary listed", "d:.((`a;1 2);(`b;3))\nl:. d\nd[`a]:5\nd[`a],:6",
     "l[0;1]~1 2"},
    {"a directory held in a list", ".q.v:1 2 3\ns:,.q\n.q.v[0]:9\n.q.v,:4",
     "(s[0;`v]~1 2 3)&.q.v~9 2 3 4"},
    {"a value captured by a projection", "a:1 2 3\np:{x+y}[a]\na[0]:9\na,:4", "(p 0)~1 2 3"},
    {"a value captured by a derived verb", "a:1 2 3\nf:a,\na[0]:9\na,:5", "(f 4)~1 2 3 4"},
    {"a vector appended to while another name holds it", "a:1 2 3\nb:a\na,:4\nc:b\nb:b,5",
     "(a~1 2 3 4)&(b~1 2 3 5)&c~1 2 3"},
    {"a list of strings appended to while held", "l:(1;\"x\")\nm:l\nl,:,\"y\"\nl,:l",
     "(m~(1;\"x\"))&l~(1;\"x\";\"y\";1;\"x\";\"y\")"},
    {"an item of a list appended to", "a:(1 2;3)\nb:a\na[0],:9", "(b~(1 2;3))&a~(1 2 9;3)"},
    {"appends inside a function", "b:1 2 3\nf:{a:x; c:a; a,:4; a:a,5; (a;c)}\nr:f b",
     "(b~1 2 3)&r~(1 2 3 4 5;1 2 3)"},
    {"a function's constant appended to", "f:{a:1 2 3; a,:4; a}\nr:(f[];f[])",
     "r~(1 2 3 4;1 2 3 4)"},
    {"an argument changed inside a function", "f:{x[0]:9; x,:1; x}\nb:1 2 3\nr:f b",
     "(b~1 2 3)&r~9 2 3 1"},
    {"a loaded data file's vector", "\"FILE\" 1: 1 2 3\na:1: \"FILE\"\nb:a\na,:4\na[0]:7",
     "(b~1 2 3)&(a~7 2 3 4)&(1: \"FILE\")~1 2 3"},
    {"a value serialised while held", "a:(1 2;\"ab\")\ns:_bd a\na[0;0]:9\na[1],:\"c\"",
     "(_db s)~(1 2;\"ab\")"},
    {"reversed while held", "a:1 2 3\nb:|a\na,:4", "(b~3 2 1)&a~1 2 3 4"},
    {"deep nesting built and dropped", "x:!0\ndo[10000; x:,x]\nx:0", "x~0"},
    {"dotted writes after an amend copied the dictionary",
     "e:.((`k;1 2);(`j;2))\nA:e\ne[`j]:3\ne.k:9 8\ne.k,:7\ne.k[0]:5\ne.k+:1",
     "(A[`k]~1 2)&(A[`j]~2)&e[`k]~6 9 8"},
    {"dotted writes after a symbol amend", "e:.((`k;1);(`j;2))\nA:e\n@[`e;`j;:;3]\ne.k:9",
     "(A[`k]~1)&e[`k]~9"},
    {"dotted writes in a function", "D:.((`k;1);(`j;2))\nH:D\nF:{D.k:x; D.k,:x; D.j+:1}\nF 9",
     "(H~.((`k;1);(`j;2)))&(D[`k]~9 9)&D[`j]~3"},
    {"a nested dotted write", "m:.,(`a;.,(`b;1))\nn:m\nm.a.b:8\n{m.a.c:x}2",
     "(n[`a;`b]~1)&(n[`a;`c]~_n)&(m[`a;`b]~8)&m[`a;`c]~2"},
};

struct Aliasing : ::testing::TestWithParam<Case> {
  static void SetUpTestSuite() {
    if (!NIL) kinit();
  }
  static void TearDownTestSuite() { std::remove((scratchName() + ".l").c_str()); }
  // Runs the program line by line, then the check; false with a message on any failure.
  static bool run(const Case& c, std::string& why) {
    std::string text = withFile(c.program);
    size_t from = 0;
    while (from <= text.size()) {
      size_t to = text.find('\n', from);
      if (to == std::string::npos) to = text.size();
      std::string line = text.substr(from, to - from);
      K z = X(line.c_str());
      releaseDeferred();
      if (!z && !errorClear()) {
        why = line + ": " + state.unwind.errmsg;
        return false;
      }
      if (z) cd(z);
      from = to + 1;
    }
    K r = X(withFile(c.check).c_str());
    releaseDeferred();
    bool ok = r && r->t == T_INT && Ik(r) == 1;
    if (r) cd(r);
    if (!ok) why = "check failed: " + withFile(c.check);
    return ok;
  }
  static void forget() {
    K z = X("a:b:c:d:e:f:l:m:p:r:s:x:0");
    if (z) cd(z);
    releaseDeferred();
  }
};

TEST_P(Aliasing, OtherHoldersKeepTheirValuesAndMemoryReturns) {
  const Case& c = GetParam();
  std::string why;
  ASSERT_TRUE(run(c, why)) << c.name << ": " << why;
  forget();  // the first run creates names, symbols and directories, which stay
  F before = mUsed;
  ASSERT_TRUE(run(c, why)) << c.name << " (again): " << why;
  forget();
  EXPECT_EQ(mUsed, before) << c.name << ": memory in use did not return";
  clearError();
  state.unwind.leaving = Unwind::None;
}

INSTANTIATE_TEST_SUITE_P(Cases, Aliasing, ::testing::ValuesIn(cases));

}  // namespace
}  // namespace w
