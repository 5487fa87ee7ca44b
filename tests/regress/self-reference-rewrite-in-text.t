# Inside name:{...} the first use of the name becomes _f. The use was looked for in string
# literals and symbols as well, so a string holding the name and a blank or a bracket, or the
# symbol of that name, changed its text to _f; so did a string holding a whole definition. A
# blank before the colon left an empty name, found at the body's start: _f was put there.

### strings and symbols holding the function's name keep their text
g:{x,"see g [note]"}
g "a"
f:{(`f ;x)}
f 1
h:{x,"}",h [1]}
h
s:"p:{p [1]}"
s
f :{[a] a+1}
f 1
g :{ x}
g 2
---
"asee g [note]"
(`f;1)
{x,"}",_f [1]}
"p:{p [1]}"
2
2

### the name used after a string is still the self-reference
fact:{:[x<2;"fact [";(x;fact[x-1])]}
k:fact
fact:0
k 2
m:{:[x<2;1;x*m[x-1]]}
n:m
m:0
n 5
---
(2
 "fact [")
120
