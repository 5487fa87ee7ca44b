# Regular expressions: x _rx p lists the matches of p in x, each as the whole match and its
# groups; _rxr[x;p;r] replaces them by a text with group references or by what a function gives.

### matches come left to right with their groups; a group that took no part is empty
m:"x=1, y=22 z=" _rx "([a-z])=([0-9]+)?"
#m
m 0
m 2
#"abc" _rx "x"
`key _rx "e"
{#x}'"abc" _rx ""
"aXbX" _rx "(?<v>X)"
---
3
("x=1"
 ,"x"
 ,"1")
("z="
 ,"z"
 "")
0
,,,"e"
1 1 1 1
((,"X"
  ,"X")
 (,"X"
  ,"X"))

### replacement texts: group numbers and names, a dollar, empty matches, no match
_rxr["hello world";"o";"0"]
_rxr["2027-01-03";"(\\d+)-(\\d+)-(\\d+)";"$3.$2.$1"]
_rxr["aXbX";"(?<v>X)";"[${v}$$]"]
_rxr["abc";"x*";"-"]
_rxr["abc";"z";"-"]
_rxr[`abc;"b";"B"]
_rxr["a=1 b=";"([a-z])=([0-9])?";"<$2>"]
---
"hell0 w0rld"
"03.01.2027"
"a[X$]b[X$]"
"-a-b-c-"
"abc"
"aBc"
"<1> <>"

### a replacing function gets each matched string and may itself use regular expressions
_rxr["a1b22";"[0-9]+";{$2*0$x}]
_rxr["a.b.c";"\\.";{_rxr[x;".";"/"]}]
_rxr["a-b";"-";{x _rx "z"; "+"}]
---
"a2b44"
"a/b/c"
"a+b"

### errors: types, a pattern that does not compile, an unknown group, a replacement not a string
\e 0
"abc" _rx 1
1 _rx "a"
_rxr["abc";"b";2]
"abc" _rx "a("
"abc" _rx "[b"
_rxr["abc";"b";"$2"]
_rxr["abc";"b";{1}]
_rxr["abc";"b";{x;`b}]
---
type error
type error
type error
parse error
regular expression at offset 2: missing closing parenthesis
parse error
regular expression at offset 2: missing terminating ] for character class
domain error
regular expression replacement: unknown substring
valence error
type error
the replacing function must give a string

### a pattern that backtracks without end is stopped by the match limit, and the next one runs
\e 0
((40#"a"),"!") _rx "^(\\w+\\s?)*$"
((5000#"a"),"!") _rx "^(a|a?)+$"
#(5000#"a") _rx "a"
---
limit error
regular expression: the match took too many steps
limit error
regular expression: the match took too many steps
5000
