// The standard library: definitions in the language, evaluated in order before the first line
// that could see them, with the few functions the language cannot write (sleep) and the script's
// arguments. They are ordinary globals of the start-up directory, so users may redefine them.
// Each is a function whose bracket call f[x] gives what f x gives: a derived verb such as +/
// takes one bracket argument as the first of two and is projected.
#include "console/stdlib.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "console/repl.h"
#include "core/functions.h"
#include "core/interrupt.h"
#include "core/process.h"
#include "core/state.h"
#include "core/symbols.h"
#include "core/tree.h"
#include "eval/execute.h"
#include "parse/compile.h"

namespace w {

static const char* const definitions[] = {
    "product:{*/x}",
    "toint:{0$$x}",
    "tonum:{0.0$$x}",
    "tosymb:{`$$x}",
    "sum:{+/x}",
    "not:{~x}",
    "lsearch:{+(x;{:[#&x;,/?(*&x;*|&x);(-1)]}'+x _sm/:y)}",
    "equals:=",
    "get:{0:x}",
    "read:{6:x}",
    "input:{say x;0:`}",
    "getch:_getch",
    "put:{(x)0:(y)}",
    "exec:{`4:x}",
    "rand:_rand",
    "randl:{[m;s] m _draw s}",
    "true:1",
    "false:0",
    // A string is mapped through a table of the 256 characters at once; anything else goes
    // character by character as it always did.
    "upper:{:[(-3=4:x)&0<#x;(_ci i-32*(i>96)&123>i:!256)@_ic x;{i:ord x; :[(i>96)&i<123; chr i-32; x]}'x]}",
    "lower:{:[(-3=4:x)&0<#x;(_ci i+32*(i>64)&91>i:!256)@_ic x;{i:ord x; :[(i>64)&i<91; chr i+32; x]}'x]}",
    "randr:{[n] _rand[0;n]}",
    "floor:{_ x}",
    "filter:{y[&x@/:y]}",
    "contains:_in",
    "type:{4:x}",
    "repr:{5:x}",
    "say:{`0:$x}",
    "sayln:{`0:$x;`0:\"\\n\"}",
    "len:{#x}",
    "tostr:{$x}",
    "last:{x@-1+#x}",
    "butlast:{x@-2+#x}",
    "elementat:{x@y-1}",
    "nil:_n",
    "eval:{[s] .($s)}",
    "error:{[m] _ue $m}",
    "del:{[d;e] .+(k;d[k:(!d) _dv e])}",
    "reverse:{|x}",
    "cat:{($x),($y)}",
    "httpget:{(`$x;`http) 4:cat[\"GET \";y]}",
    "httppost:{(`$x;`http) 4:cat[\"POST \";y]}",
    "gett:{[f] _gett $f}",
    "getft:{gett \"%Y-%m-%d %H:%M:%S\"}",
    "flatten:{,//x}",
    "chr:_ci",
    "ord:_ic",
    "join:{[l;g] t:tostr'l; g:(),$g; :[#t; ,/(,*t),g,/:1_ t; \"\"]}",
    // One character, the commonest separator, cuts with the verb itself (a character atom at
    // once); longer ones search.
    "split:{[s;d] :[3=4:d; d\\(),$s; 1=#d:(),$d; (*d)\\(),$s; #d; (#d)_'((d,s) _ss d) _ d,s:(),$s; _ue \"domain\"]}",
    "dupl:{,/2#'x}",
    "use:{[f] _incl $f}",
    "isnil:{[v] (v~nil)|(v~0N)|(v~0n)}",
    "repl: {,/y#'x}",
    "slice: {(y-1)_(z-1)#x}",
    "removeat: {(x@y;x _di y:y-1)}",
    "insert: {(l#x),(,z),(l:y-1)_ x}",
    "range:{x+:[0>y-x;-1;1]*!1+_abs y-x}",
    "isprime: {2~#&~x!'!1+x}",
    "gcd: {:[y;_f[y;x!y];x]}",
    "lcm:{_ x*y%gcd[x;y]}",
    "am:{(+/x)%#x}",
};
static_assert(sizeof definitions / sizeof definitions[0] == 60, "sixty definitions");

// What scripts reach for beyond those: text without its surrounding blanks, and the line on
// standard error that sayln writes on standard output.
static const char* const scriptingDefinitions[] = {
    "trim:{s:(),$x; i:&~s _lin \" \\t\\r\\n\"; :[#i; s@(*i)+!1+(*|i)-*i; \"\"]}",
    "warn:{\"/dev/stderr\" 0:$x;\"/dev/stderr\" 0:\"\\n\"}",
};

void AddStd(const char* std) { cd(X(std)); }

namespace {

// Set by start-up, read when the standard library is made.
PROCESS S startDirectory = nullptr;
PROCESS K scriptArguments = nullptr;  // the words after the script or expression, for `args`

// sleep n: waits n milliseconds. The interrupt key ends the wait with "break".
K librarySleep(K x) {
  if (x->t != T_INT) return kerr("type");
  if (Ik(x) < 0) return kerr("domain");
  // In short steps toward a deadline, so the key is answered at once and the steps add no drift.
  I ms = std::min<I>(Ik(x), 1000000000000);  // a thousand billion: 31 years, and no clock overflow
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (takeInterrupt()) return kerr("break");
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return _n();
    usleep(static_cast<useconds_t>(std::min<long long>(left.count(), 10000)));
  }
}

// A library function written in C++: a native function of one argument.
K native(K (*f)(K)) {
  K fn = newK(T_FUNC, KIND_NATIVE);
  K code = newK(-T_INT, 2);
  if (!fn || !code) {
    if (fn) cd(fn);
    if (code) cd(code);
    return nullptr;
  }
  kI(code)[0] = 1;
  kI(code)[1] = static_cast<I>(reinterpret_cast<intptr_t>(f));
  NativeView native(fn);
  native.setDirectory(d_);
  native.entry() = code;
  return fn;
}

// Puts value (consumed) in the entry name of the current directory.
void define(cS name, K value) {
  if (!value) return;
  K* directory = denameD(&KTREE, d_, 1);
  K* slot = directory ? lookupEVOrCreate(directory, sp(name)) : nullptr;
  if (!slot) {
    cd(value);
    return;
  }
  if (*slot) cd(*slot);
  *slot = value;
}

void defineArguments() { define("args", scriptArguments ? ci(scriptArguments) : newK(0, 0)); }

// Made in the middle of a session, the definitions leave the state of the line that asked for
// them as it was.
void defineNow() {
  SavedState saved(state);
  S savedDirectory = d_;
  d_ = startDirectory;
  for (const char* d : definitions) AddStd(d);
  for (const char* d : scriptingDefinitions) AddStd(d);
  define("sleep", native(librarySleep));
  defineArguments();
  d_ = savedDirectory;
}

}  // namespace

void installStandardLibrary() {
  startDirectory = d_;
  beforeNamedLine = defineNow;
  // The directory itself is made now, so it keeps its place in the tree before anything that
  // a first message or line may add.
  (void)denameD(&KTREE, d_, 1);
  // The function literals of the definitions mark the start-up state as having seen one,
  // which the command-line options' text still sees until a console line begins.
  state.compile.sawLiteral = 1;
}

void setScriptArguments(K words) {
  if (scriptArguments) cd(scriptArguments);
  scriptArguments = words;
  if (!beforeNamedLine && startDirectory) {  // the library is made already
    S savedDirectory = d_;
    d_ = startDirectory;
    defineArguments();
    d_ = savedDirectory;
  }
}

void ensureStandardLibrary() {
  if (!beforeNamedLine) return;
  beforeNamedLine = nullptr;
  defineNow();
}

}  // namespace w
