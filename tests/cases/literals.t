# Literals: numbers with the special values, strings with escapes, symbols, vectors from runs.

### integer and float runs; one float makes the whole run float
1 2 3
1 2.5
1 0n
1e2 3
.5 -.5
1E-2
---
1 2 3
1 2.5
1 0n
100 3.0
0.5 -0.5
0.01

### the special values, and 0 followed by a letter that starts a name
0N
0I
-0I
0n
0i
-0i
0N 0I -0I
\e 0
0Nx
---
0N
0I
-0I
0n
0i
-0i
0N 0I -0I
value error
Nx
^

### minus is part of a number only after a blank or at the start
f:{x}
f -1
-1
(1)-1
---
-1
-1
0

### an exponent without digits is not a number
\e 0
1e
---
parse error

### strings: escapes, octal values, one character is an atom
"a\tb"
"\101\102"
"\777"
"x"
""
"a\qb"
---
"a\tb"
"AB"
"\377"
"x"
""
"aqb"

### symbols: plain, dotted, quoted, empty, runs
`a
`a.b.c
`a`b`c
`"hello world"
`
``a
---
`a
`a.b.c
`a `b `c
`"hello world"
`
` `a

### numbers that do not fit are clamped
9223372036854775807
99999999999999999999
---
0I
0I

### characters outside ASCII outside strings are refused
\e 0
"é"
é
---
"\303\251"
parse error
