# Small programs that combine functions, projections, adverbs, indexing and amend.

### primes below 100
p:{x@&{2=+/0=x!'!1+x}'x}
p 2_!100
---
2 3 5 7 11 13 17 19 23 29 31 37 41 43 47 53 59 61 67 71 73 79 83 89 97

### a running maximum
|\3 1 4 1 5 9 2 6
---
3 3 4 4 5 9 9 9

### a matrix transposed and summed along both axes
m:(1 2 3;4 5 6)
+m
+/m
+/'m
+/,/m
---
(1 4
 2 5
 3 6)
5 7 9
6 15
21

### a string split into words and joined again
s:"the quick brown fox"
w:" "\s
#w
"-"/w
---
4
"the-quick-brown-fox"

### a dictionary built, changed and read
d:.((`a;1);(`b;2))
d[`a]:10
d[`c]:3
!d
d[`a`c]
d.b
---
`a `b `c
10 3
2

### closures and projections
add:{[a] {[b] a+b}}
inc:add 1
inc'1 2 3
twice:{x[x[y]]}
twice[inc;5]
f:{x*y}[2]
f'1 2 3
---
2 3 4
7
2 4 6

### recursion through the function's own name
fib:{:[x<2;x;fib[x-1]+fib[x-2]]}
fib'!10
fact:{:[x<2;1;x*fact[x-1]]}
fact 20
---
0 1 1 2 3 5 8 13 21 34
2432902008176640000

### locals keep their value between calls
counter:{n::n+1}
n:0
counter[];counter[];counter[]
n
---
3
3
