// The reserved functions defined by language text: their definitions, the first-use
// compilation, the call through a borrowed argument list, and the entry points of the ones
// that have no other home.
#include "sys/kdef.h"

#include <string>

#include "core/process.h"
#include "core/state.h"
#include "eval/apply.h"
#include "eval/execute.h"
#include "parse/compile.h"
#include "parse/primitives.h"
#include "verbs/verbs.h"

namespace w {

// The compiled text-defined functions, made at their first use under the execution lock.
PROCESS K gtime_KVAR = nullptr, inv_KVAR = nullptr, binl_KVAR = nullptr, dvl_KVAR = nullptr,
          di_KVAR = nullptr, dv_KVAR = nullptr, in_KVAR = nullptr, lin_KVAR = nullptr,
          mul_KVAR = nullptr, sv_KVAR = nullptr, hat_KVAR = nullptr, ssr_KVAR = nullptr;

namespace {

struct Definition {
  K* global;
  L row;  // the row of the table this definition stands for
  cS text;
};

// In KdefName order.
const Definition definitions[KDEF_COUNT] = {
    // The time of day is built by arithmetic, which goes through atoms, vectors and lists
    // alike; a radix breakdown of a vector would give one digit list per time instead.
    {&gtime_KVAR, rowGtime,
     "{s:x ! 86400; (_dj _ x % 86400.0; (10000*_ s % 3600)+(100*_ (s ! 3600) % 60)+s ! 60)}"},
    {&inv_KVAR, rowInv, "{((2##*x)#1,&#*x)_lsq x}"},
    {&binl_KVAR, rowBinl, "{x _bin/: y}"},
    {&dvl_KVAR, rowDvl, "{x@&(#y)=y?/:x}"},
    {&di_KVAR, rowDi, "{r::[@x;_n;(#x)#1];:[@x;. _f[. x;(!x)?/:y];x@&@[r;y;:;0]]}"},
    {&dv_KVAR, rowDv, "{x _dvl ,y}"},
    {&in_KVAR, rowIn, "{:[@y;x~y;:[~-2=4:y;1;~x~0n;1;0n=+/y];(#y)>y?x;0]}"},
    {&lin_KVAR, rowLin, "{{:[@y;x~y;:[~-2=4:y;1;~x~0n;1;0n=+/y];(#y)>y?x;0]}[;y]'x}"},
    {&mul_KVAR, rowMul, "{x _dot\\:y}"},
    {&sv_KVAR, rowSv, "{{z+y*x}/[0;x;y]}"},
    {&hat_KVAR, rowHat, "{:[(1~4:x)|(2~4:x); _f[!x;y];:[@y;_f[x;,y]; x _dvl y]]}"},
    // An empty text is given back after the pattern is checked: joining its no pieces with ,/
    // would fail.
    {&ssr_KVAR, rowSsr,
     R"~({if[_n~x;:_n];if[~#x;x _ss y;:x];i:1+2*!_.5*#x:(0,/(0,+/~+\(>':0,"["=y)-<':("]"=y$:),0)+/:x _ss y)_ x;,/ :[7=4:z;@[x;i;z];4:z$:;@[x;i;:[;z]];@[x;i;:;z]]})~"},
};

// Compiling runs in the middle of a line: the compiler's line markers, the texts the console
// reports an error against and the trail of applied primitives are put back afterwards, so
// that the line goes on as if nothing had been compiled.
K compileDefinition(cS text) {
  // The line's texts are kept as copies: the one compiled last may be gone once X returns.
  static std::string keptA, keptB;
  SavedState saved(state);
  WhereState& where = saved.kept.where;
  std::string a = where.givenText ? where.givenText : "",
              b = where.compiledText ? where.compiledText : "";
  K f = X(text);
  keptA = a;
  keptB = b;
  if (where.givenText) where.givenText = keptA.c_str();
  if (where.compiledText) where.compiledText = keptB.c_str();
  if (f && f->t != T_FUNC) {
    cd(f);
    f = kerr("type");
  }
  saved.keepUnwind = !f;
  return f;
}

}  // namespace

K kdefApply(KdefName name, K a, K b, K c) {
  const Definition& d = definitions[name];
  if (!a) return nullptr;
  if (!*d.global) {
    K f = compileDefinition(d.text);
    if (!f) return nullptr;
    if (!kap(&KFIXED, &f)) {
      cd(f);
      return nullptr;
    }
    cd(f);
    *d.global = f;
  }
  I n = c ? 3 : b ? 2 : 1;
  K args = newK(T_LIST, n);
  if (!args) return nullptr;
  K given[3] = {a, b, c};
  for (I i = 0; i < n; i++) kK(args)[i] = given[i];
  K z = applyToArguments(d.global, args);
  if (rc(args) == 1) {
    // Only this frame holds the list: take the borrowed items back out before releasing it.
    for (I i = 0; i < n; i++) kK(args)[i] = nullptr;
  } else {
    // The call kept the list: from now on it owns its items for real.
    for (I i = 0; i < n; i++) ci(kK(args)[i]);
  }
  cd(args);
  return z;
}

K kdef(I n) {
  if (n <= 0 || n >= DT_SIZE) return nullptr;
  for (const Definition& d : definitions)
    if (n == d.row) return compileDefinition(d.text);
  return nullptr;
}

K _binl(K a, K b) { return kdefApply(KDEF_BINL, a, b); }
K _dvl(K a, K b) { return kdefApply(KDEF_DVL, a, b); }
K _di(K a, K b) { return kdefApply(KDEF_DI, a, b); }
K _dv(K a, K b) { return kdefApply(KDEF_DV, a, b); }
K _in(K a, K b) { return kdefApply(KDEF_IN, a, b); }
K _hat(K a, K b) { return kdefApply(KDEF_HAT, a, b); }

}  // namespace w
