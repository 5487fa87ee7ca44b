# The $ verb: values to text, padding and decimals, and text to symbols and numbers.

### monadic $ turns values into strings
$12
$-3
$0N
$2.5
$`abc
$"text"
$(1;2.5;`a)
$1 2
$_n
$.()
---
"12"
"-3"
"-9223372036854775808"
"2.5"
"abc"
"text"
(,"1"
 "2.5"
 ,"a")
(,"1"
 ,"2")
""
".(..)"

### monadic $ of functions
${x+1}
$(+/)
$(2+)
---
"{x+1}"
"+/"
,"+"

### padding to a width, right or left, stars when too long
5$"ab"
-5$"ab"
2$"abc"
4$12
---
"   ab"
"ab   "
"**"
"  12"

### a float width gives decimals
10.2$3.14159
-10.2$3.14159
0.3$2
---
"      3.14"
"3.14e+00  "
""

### casting text to symbols and numbers
`$"abc"
0$"42"
0$" 0N "
0.0$"2.5"
0.0$""
\e 0
0$"12x"
`$1
---
`abc
42
0N
2.5
0n
domain error
type error

### pairwise over lists
1 2$("a";"b")
\e 0
1 2$("ab";"cd";"e")
---
(,"*"
 "ab")
length error

### the type code and the printed form
4::'(1;1.5;"c";`s;.();_n;{x};1 2;1.5 2;"ab";`a`b;())
5:1 2
5:"a\tb"
5:{x+1}
5:(1;`a)
r:5:!1000
#r
---
1 2 3 4 5 6 7 -1 -2 -3 -4 0
"1 2"
"\"a\\tb\""
"{x+1}"
"(1;`a)"
3889
