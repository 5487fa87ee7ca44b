# Dyadic ? as find: the first position of a value, or the count when it is absent, per type
# and with tolerant floats; and as the equation solver with a function on the left.

### find gives the first position, or the count when absent
1 2 3?2
1 2 3?4
5 6 2 6?6
"abc"?"c"
"abc"?"z"
(`a`b)?`b
`a`b?`c
(1;"ab";`c)?"ab"
(1;2 3;(4;"a"))?(4;"a")
1 2 3?1 2
(1 2;3)?1 2
()?1
(!0)?1
""?"a"
---
1
3
1
2
3
1
2
1
2
3
0
0
0
0

### integers and floats find each other by value, floats within the tolerance
1 2 3?2.0
1.0 2.0?2
4 5 6?6.0
1 2 3?1.5
1.0 2?1+1e-13
1.0 2?1+1e-12
1 2 3?1+1e-13
0.1 0.2 0.3?0.30000000000000004
-0.0 1?0.0
0.0 1?-0.0
---
1
1
2
3
0
2
0
2
0
0

### nulls and infinities are found like other values
1 2 0N?0N
1.0 0n 3?0n
1 2 3?0n
0i 1.0?0I
1 -0I?-0I
---
2
1
3
0
1

### an item of another type is never found
"abc"?`a
`a`b?"a"
1 2?`a
1 2?"a"
1 2?,1
(1;2 3)?2 3.0
---
3
2
2
2
2
2

### long vectors and every item at once
(!1000000)?999999
(!1000000)?999999.0
(!1000000)?-1
((1000000#"a"),"b")?"b"
((1000000#0.5),1.0)?1.0
"abc"?/:"cbz"
`a`b`c?/:`c`z
1 2 3?/:3 1 9
1 2 3.0?/:3 1 9
1.0 2?/:1 2 3.0
---
999999
999999
1000000
1000000
1000000
2 1 3
2 3
2 0 3
2 0 3
0 1 2

### a list paired with its hash index finds what the list alone finds
x:10 20 30
((x;_hash x)?20;x?20;(x;_hash x)?40;x?40)
y:(1;"ab";`c;2.5)
((y;_hash y)?/:y;(y;_hash y)?"zz")
c:"hello"
((c;_hash c)?"l";(c;_hash c)?"z")
s:`a`b`c
(s;_hash s)?`c
---
1 1 3 3
(0 1 2 3
 4)
2 5
2

### find in an atom is a domain error
\e 0
1.5?1
`a?`a
"a"?"a"
(.((`a;1);(`b;2)))?1
_n?1
---
domain error
domain error
domain error
domain error
domain error

### a function on the left solves f(x) = y from near 1, or from the given start
{x*x}?4
{x*x}?4 9
{x+1}?-5
{x-3}?3
{x*x*x}?8
{x}?(1;2.5)
?[{x*x};4;-1]
?[{x*x};4;1 -1]
?[{x*x};4 9;-1 3]
---
2.0
2 3.0
-6.0
6.0
2.0
1 2.5
-2.0
2 -2.0
-2 3.0

### the solver's result follows the shapes of the targets and starts
{x}?!0
{x}?()
?[{x};1;!0]
4:{x}?1
4:{x}?,1
4:?[{x};1;,1]
---
0#0.0
()
()
2
-2
-2

### solver errors: no convergence, non-numeric targets or starts, mismatched counts
\e 0
{x*0}?1
{`a}?1
{x*x}?0
{x}?"a"
{x}?(1;`a)
?[{x};1;`a]
?[{x};1 2;1 2 3]
?[{x};1 2;!0]
?[1;2;3]
---
limit error
limit error
limit error
type error
type error
type error
length error
length error
type error

### a failure inside the function only makes the search fail, and is not shown
@status 1
{`a+x}?1
1+1
---
limit error
{`a+x}?1
   ^
2
