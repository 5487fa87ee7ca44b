# \h at the console: the topic list, one entry, a page, and topics there is no help for.

### a verb's entry comes from the reference text
\h ~
---
~  not, match

~0 1 2
1 0 0
1 2~1 2
1
1 2~1 2.0
0

### a topic in two pages prints both entries
\h :
---
:  assign

`name:value` assigns; `name op: value` modifies in place. A function returns early with `:x`.

a:5
a+:1
6
a
6
v:1 2 3
v[1]:20
v
1 20 3
{:[x>0;:`pos];`neg} 3
`pos

:  return

Inside a function, a statement that starts with `:` returns its value at once.

{:[x;:`early];`late}1
`early
{:x*2;`never}3
6

### a topic that is itself a backquote
\h `
---
`  symbols

A backquote and a name make an interned symbol; several written together form a symbol vector.
A backquote before a string makes a symbol with any characters; a lone backquote is the empty
symbol.

`abc
`abc
`a`b`c
`a `b `c
`"with space"
`"with space"
4:`a`b
-4

### a page name lists its entries
\h adverbs
---
Adverbs

An adverb follows a verb or a function and derives a new function from it. A derived function
is applied like any other: to its arguments on either side, or with brackets.

  /  over
  \  scan
  '  each
  /:  each right
  \:  each left
  ':  each pair

### the topic list names every page
\h
---
Help: \h and a topic prints its entry; \h and a page name lists that page.
nouns     Nouns and literals: 0 0N 0I 0n 0i " ` ( . _n {
verbs     Verbs: + - * % | & ^ ! < > = ~ @ ? _ , # $ . :
adverbs   Adverbs: / \ ' /: \: ':
control   Control forms: :[ if while do : .[ /
names     Names and the tree: a a.b f: @[ `.
io        The numbered I/O verbs: 0: 1: 2: 3: 4: 5: 6:
reserved  Reserved functions: _sqrt _exp _log _sin _cos _tan _asin _acos _atan _sinh _cosh _tanh
          _sqr _floor _ceil _abs _ceiling _dot _mul _inv _lsq _t _T _jd _dj _gtime _ltime _lt
          _gett _ss _sm _ssr _rx _rxr _fromjson _tojson _ci _ic _vs _sv _vsx _bin _binl _in _lin
          _dv _dvl _di _hat _hash _bd _db _draw _rand _getenv _setenv _host _size _exit _ue
          _incl _getch _a _d _f _h _m _n _v
library   The standard library: sum product am gcd lcm isprime range floor toint tonum tosymb
          tostr repr chr ord type upper lower split join cat len last butlast elementat reverse
          filter flatten contains dupl repl slice removeat insert del nil true false isnil not
          equals eval error say sayln get read put input getch exec use rand randl randr gett
          getft httpget httppost trim warn sleep args
console   The console and the command line: w error \e \w \t \h \\ -x -f -i \i \p \r

### an unknown topic says so and the workspace stays as it was
a:1 2 3
\h nosuch
\h   _nope  
a
\hx
---
no help topic "nosuch"; \h lists the topics
no help topic "_nope"; \h lists the topics
1 2 3
value error
hx
^
