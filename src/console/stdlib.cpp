// The standard library: sixty definitions in the language, evaluated in order before the first
// line that could see them. They are ordinary globals of the start-up directory, so users may
// redefine them.
#include "console/stdlib.h"

#include <cstring>
#include <string>

#include "core/state.h"
#include "console/repl.h"
#include "core/tree.h"
#include "eval/execute.h"
#include "parse/compile.h"

namespace w {

static const char* const definitions[] = {
    "product:*/",
    "toint:{0$$x}",
    "tonum:{0.0$$x}",
    "tosymb:{`$$x}",
    "sum:+/",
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
    "flatten: ,//",
    "chr:_ci",
    "ord:_ic",
    "join:{[l;g] $g/(tostr'l)}",
    "split:{[s;d] $d\\$s}",
    "dupl: ,/2#'",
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

void AddStd(const char* std) { cd(X(std)); }

namespace {

S startDirectory = nullptr;

// Made in the middle of a session, the definitions leave the state of the line that asked for
// them as it was.
void defineNow() {
  SavedState saved(state);
  S savedDirectory = d_;
  d_ = startDirectory;
  for (const char* d : definitions) AddStd(d);
  d_ = savedDirectory;
  if (state.calls.cls != saved.kept.calls.cls) cd(state.calls.cls);  // the saved one comes back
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
  state.compile.fbr = 1;
}

void ensureStandardLibrary() {
  if (!beforeNamedLine) return;
  beforeNamedLine = nullptr;
  defineNow();
}

}  // namespace w
