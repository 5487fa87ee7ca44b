# The comparison verbs < > =, match ~ and monadic ~: orders per type, tolerance, nulls,
# extension, item-wise recursion and the errors.

### less and more on numbers pair items and extend atoms
\e 0
1<2
2<1
1 2 3<2
2<1 2 3
1 2 3>3 2 1
1.5<2
2<1.5
2>1.5 2.5
1 2 3<1.5 2 3.5
(!0)<1
1>!0
---
1
0
1 0 0
0 0 1
0 0 1
1
0
1 0
1 0 1
!0
!0

### characters order as signed bytes, symbols by their unsigned text
\e 0
"a"<"b"
"abc"<"b"
"b">"abc"
"\351"<"a"
`"\351"<`a
`"\351">`a
(`a`b)<`b
`b>`a`b`c
`ab<`abc
`a<`a
---
1
1 0 0
1 0 0
1
0
1
1 0
1 0 0
1
0

### equality is exact for integers, characters and symbols
\e 0
1=1
1 2 3=2
"abc"="abd"
`a`b=`a
`a=`a`c
0N=0N
0I=0I-1
---
1
0 1 0
1 1 0
1 0
1 0
1
0

### floats and mixed numbers compare tolerantly
\e 0
1=1.0
1.0=1.0+1e-13
1.0=1.0+2e-13
1.0<1.0+1e-13
1.0<1.0+2e-13
2.0=-2.0
0.0=-0.0
1e-300>0.0
3=3.0000000000001
3<3.0000000000001
3<3.000000000001
---
1
1
0
0
1
0
1
1
1
0
1

### nulls and infinities
\e 0
0n=0n
0N=0n
0n<-0i
0N<0n
0n<0N
0N<-0I
0I=0i
-0I=-0i
0i>1e308
0n>0n
0n<0n
---
1
1
1
0
0
1
1
1
1
0
0

### general lists recurse item by item
\e 0
(1;2.5)<2
2<(1;2.5)
(1;2.5)>2
(1;2.5)=(1;2)
(1;"ab")=(1;"a")
(`a;2.5)<(`b;3)
()<1
1=()
---
(1;0)
(0;1)
(0;1)
(1;0)
(1
 1 0)
(1;1)
()
()

### length and type errors, also from inside lists
\e 0
1 2<1 2 3
"ab"=1 2 3
1<"a"
1=`a
"a">`a
1<_n
{x}={x}
(1;`a)<2
(1;`a)=1
2>(1;"a")
(1;2.5)<1 2 3
---
length error
length error
type error
type error
type error
type error
type error
type error
type error
type error
length error

### match is deep and tolerant, and types and counts must agree
\e 0
1~1
1~1.0
1~2
(1;2)~(1;2)
(1;2.5)~(1;2.5+1e-13)
(1;2.5)~(1;2.5+1e-12)
1.0~1.0+1e-13
"ab"~"ab"
"ab"~"abc"
()~()
()~!0
(!0)~!0
`a~`a
`a~`b
`a`b~`a`b
((1;`a);"x")~((1;`a);"x")
((1;`a);"x")~((1;`b);"x")
0n~0n
_n~_n
_n~()
---
1
0
0
1
1
0
1
1
0
1
0
1
1
0
1
1
0
1
1
0

### match compares lambdas by context and text
\e 0
{x}~{x}
{x}~{y}
f:{x+1}
f~f
f~{x+1}
{x}~1
---
1
0
1
1
0

### monadic not and attribute names
\e 0
~0 1 2
~0
~5
~0.0 -0.0 0n 2.5
~`a
~`a`b
~(0;1.5;`c)
~!0
~()
---
1 0 0
1
0
1 1 0 0
`a.
`a. `b.
(1;0;`c.)
!0
()

### monadic not refuses other types
\e 0
~"a"
~_n
~(1;"a")
~{x}
---
type error
type error
type error
type error
