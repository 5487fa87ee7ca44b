# Statement shapes run from a function's kept compiled form: values that share an atom, loops
# that change integers where they are, calls with arguments in brackets and by juxtaposition,
# and every shape agreeing with its first run.

### a modified or replaced integer leaves the other names that held it alone
a:5; b:a; a+:1; (a;b)
a:5; b:a; a:7; (a;b)
{[n] m:n; m+:1; (n;m)}[5]
s:0; {s+:x}'!5; s
i:2; i*:3; i-:1; i
---
6 5
7 5
5 6
10
5

### integer updates in loops, and an update that leaves the integers
i:0; r:0; while[i<5; r+:i*i; i+:1]; r
t:0; do[100000; t+:1]; t
i:0.5; i+:1; i
a:1 2 3; a+:1; a
i:0; r:(); while[i<3; r,:i; i+:1]; r
n:0; f:{n+:1}; do[5; f[]]; n
---
30
100000
1.5
2 3 4
0 1 2
5

### a local keeps its value between calls; the first statement sees the last call's value
f:{s:0; t:s; do[3; s+:1]; (s;t)}
f[]
f[]
---
3 0
3 0

### loop conditions and sums whose sides are not two integers
i:0; while[i<2.5; i+:1]; i
f:{x*2}; i:0; while[(f i)<10; i+:1]; i
i:0; while[i<3; i+:0.5]; i
g:{:[x<1;0.5;x+g x-1]}; g 4
h:{x+1}; (h 1.5; h 2)
---
3
5
3.0
10.5
(2.5;3)

### calls through brackets and juxtaposition, recursion with locals of its own
p:{x+y}; q:{[n] a:0; i:0; while[i<n; a:p[a;i]; i+:1]; a}; q 5
h:{[n] l:n; :[n<1; l; l,h[n-1]]}; h 3
g:{[n] l:n; :[n<1; l; l,g n-1]}; g 3
m:{v:x; {x+v}'1 2}; (m 1; m 5)
fib:{:[x<2;x;fib[x-1]+fib[x-2]]}; fib 20
f:{[x] x+1}; f f f 1
f:{[a;b;c] a+b+c}; (f[1;2;3]; f[1;;3][2])
f:{x+y}[1]; f 2
---
10
3 2 1 0
3 2 1 0
(2 3
 6 7)
6765
4
6 6
3

### a call whose function is redefined while the caller runs reaches the new one
g:{x+1}; k:{r:g x; g::{x*10}; r,g x}; k 2
---
3 20

### returns from loops, conditionals and lists inside a function
f:{if[x>1; :`big]; `small}; (f 2; f 0)
f:{do[x; :5]; 6}; f 3
f:{while[1; :x]}; f 8
k:{(x; :[x>2; :99; 0]; 3)}; (k 3; k 1)
---
`big `small
5
8
(3 99 3
 1 0 3)

### an error in a loop stops the line and shows where
@status 1
i:0; while[i<3; i+:`a]
---
type error
i:0; while[i<3; i+:`a]
                 ^

### an error deep in a recursion shows the failing body
@status 1
g:{:[x<1; `a+1; g x-1]}; g 3
---
type error
:[x<1; `a+1; _f x-1]
         ^

### a condition that is not an integer
@status 1
while[1.5; 2]
---
type error

### a body made stale by a change to the tree while an outer call of it still runs
b:{[n] a n}
a:{[n] d::.,(`a;n); :[n>0; b n-1; 0]; q:n+1; (q;n)}
a 3
---
4 3

### float atoms in loops and changed in place, compared as the verbs compare them
s:0.0; i:0; while[i<1000; s+:i*0.5; i+:1]; s
t:1.5; t:t*2; t
u:0.1; (u+0.2; u<0.2; u>0.05; u=0.1; 1<u; 2*u; u-1; (u+0.2)=0.3)
v:0.0; do[10; v+:0.1]; v
w:1.0; w+:1; (w; w=2; w=2.0; w>1; 3>w)
(1.0+0N; 0I*1.0; 0N<1.0; 0N=0n; 0n<1.0; 0n=0n)
h:{[x;y] x<y}; (h[1.5;2]; h[2;1.5]; h[0n;1])
k:2.5; k<:3; k
a:0.5; b:a; a+:1; c:a; a:2.5; (a;b;c)
f:{[x] y:x; y*:2; y-:0.5; (x;y)}; f 1.5
---
249750.0
3.0
(0.3;1;1;1;0;0.2;-0.9;1)
1.0
(2.0;1;1;1;1)
(-9.223372e+18;9.223372e+18;1;1;1;1)
1 0 1
1
2.5 0.5 1.5
1.5 2.5

### a float condition
@status 1
g:{:[x*0.5; 1; 2]}; g 3
---
type error
:[x*0.5; 1; 2]
   ^

### bodies of integer arithmetic, conditionals and calls give what the full way gives
fib:{:[x<2;x;fib[x-1]+fib[x-2]]}
(fib 20; fib 2.5; fib 1)
sign:{:[x<0;-1;x=0;0;1]}
sign'-5 0 7
ack:{[m;n] :[m=0;n+1;n=0;ack[m-1;1];ack[m-1;ack[m;n-1]]]}
(ack[2;3]; {[a;b;c] a+b*c}[1;2;3]; {x>3}'1 5; {x=y}[2;2])
({x*x} 3037000500; {x+1} 9223372036854775807)
---
(6765;2.0;1)
-1 0 1
(9
 7
 0 1
 1)
-9223372036709301616 0N

### bodies with locals, loops, branches and returns give what the full way gives
steps:{n:x; c:0; while[n>1; :[n!2; n:1+3*n; n:_ n%2]; c+:1]; c}
(steps 27; steps 27; steps 1)
tri:{s:0; do[x; s+:x; x-:1]; s}
(tri 10; tri 10; tri 0; tri -3)
find:{i:0; while[i<x; if[i*i>50; :i]; i+:1]; -1}
(find 5; find 100; find 100)
pick:{a:x; :[a>5; a:a*2; a<0; a:-a]; a}
(pick'-3 2 7; pick'-3 2 7)
cnt:{[n;k] c:0; i:0; while[i<n; :[i!k; 0; c+:1]; i+:1]; c}
(cnt[100;7]; cnt[100;7])
chain:{a:b:x+1; a*b}
(chain 3; chain 3)
g:{x*2}
use:{s:0; i:0; while[i<x; s+:g i; i+:1]; s}
(use 10; use 10)
g:{x,1}
use 3
---
111 111 0
55 55 0 0
-1 51 51
(3 2 14
 3 2 14)
15 15
16 16
90 90
3 3

### such bodies read a variable before a left side that assigns it, and return from statements only
g:{x*2}
h:{a:x; b:g[a:5]+a; b}
(h 1; h 1)
r:{[p] :[p>2; :p*10; 0]; p+1}
(r 1; r 5; r 5)
k:{g[:x]; 7}
(k 3; k 3)
m:{c:0; do[x; c+:1; if[c=3; :c*100]]; c}
(m 2; m 5; m 5)
---
11 11
2 50 50
3 3
2 300 300

### loops of integer work, at the top and in functions, leave their variables and fail as the plan's loops do
@status 1
sieve:{v:x#1; v[0 1]:0; i:2; while[i*i<x; if[v i; j:i*i; while[j<x; v[j]:0; j+:i]]; i+:1]; +/v}
(sieve 100; sieve 1000; sieve 2)
v:10#0
i:0; while[i<10; v[i]:i*i; i+:1]
(i; v)
k:0; n:0; do[5; k+:2; :[k>4; n:k; 0]]
(k; n)
e:0; while[e<3; e:e+1; ee:e*2]
(e; ee)
w:5#0
j:0; k:0; while[j<9; k:j*2; t:w j; j+:1]
(j; k; t)
j:0; while[j<9; j+:1; w[j]:w[j]+1]
(j; w)
u:5#0
c:u
j:0; while[j<5; u[j]:7; j+:1]
(u; c)
f:1 2.5 3
s:0; i:0; while[i<3; s+:f i; i+:1]
s
g:{v:3#0; i:0; s:0; while[i<x; s+:i; v[i]:s; i+:1]; s}
g 5
(i; s; v)
---
25 168 0
(10
 0 1 4 9 16 25 36 49 64 81)
10 10
3 6
index error
j:0; k:0; while[j<9; k:j*2; t:w j; j+:1]
                        ^
5 10 0
index error
j:0; while[j<9; j+:1; w[j]:w[j]+1]
at execution instance 9 of "+"
j
(5
 0 1 1 1 1)
(7 7 7 7 7
 0 0 0 0 0)
6.5
index error
v:3#0; i:0; s:0; while[i<x; s+:i; v[i]:s; i+:1]; s
at execution instance 7 of "+"
(3
 6
 0 1 3)

### a value that is not an integer gives such a call back to the full way
k:3
addk:{x+k}
(addk 4; addk 4)
k:2.5
addk 4
g:{x*2}
h:{g[x]+1}
j:{g x}
(h 5; j 6)
g:{x*3}
(h 5; j 6)
g:{x,1}
(h 5; j 6)
p:{[a;b;c] a+b*c}
q:p[1]
(q[2;3]; p[1;2])
---
7 7
6.5
11 12
16 18
(6 2
 6 1)
(7;{[a;b;c] a+b*c}[1;2;])

### an error after integer code shows where it was made
@status 1
fib:{:[x<2;x;fib[x-1]+fib[x-2]]}
fib[5]+`a
---
type error
fib[5]+`a
      ^

### an error in a body that had integer code shows where
@status 1
k:3
addk:{x+k}
fib:{:[x<2;x;fib[x-1]+fib[x-2]]}
(addk 4; fib 10)
k:`a
fib[10]+addk 4
---
7 55
type error
x+k
 ^

### modulus, division, floor and count of atoms in a loop give what the verbs give on vectors
@status 1
x:7 -7 0 5 -1 4503599627370497 -4503599627370497 0N 0I -0I 9223372036854775807
d:2 -2 3 0 -1 1000000007 4503599627370497 0N
f:{[p;q] r:(); i:0; while[i<#q; j:0; while[j<#p; u:p j; v:q i; r,:,(u!v; u%v; _ u%v; _ 0.5*u; #u); j+:1]; i+:1]; r}
g:{[p;q] ,/{[v] +(p!v; p%v; _ p%v; _ 0.5*p; (#p)#1)}'q}
f[x;d] ~ g[x;d]
y:2.5 -3.5 0n 1e300 -0.0
f[y;2 4 0.0 -1.5] ~ g[y;2 4 0.0 -1.5]
m:{[a;b] a!b}; q:{[a;b] a%b}; (m[-7;2]; q[-7;2]; m[7;0]; q[7;0]; q[0N;-1]; m[4503599627370497;-3])
i:0; while[i<1; u:`a; i+:1]; u!2
---
1
1
1 -3 7 0I 0N -1
type error
i:0; while[i<1; u:`a; i+:1]; u!2
                              ^

### lists built in a function, a return among their items, items picked from lists and dictionaries
f:{(x; x+1; x*2)}; (f 3; f 1.5)
g:{(x)}; (g 3; g 2.5; g `a)
h:{(x; :x+1; x*2)}; h 3
l:{(x 0; x 1; x 2)}; l (1 2; `a; "bc")
d:.((`a;1);(`b;2)); {(x `a; x `c; x `b)} d
p:{(x; (x; (x; x)))}; p 1
q:{v:(); i:0; while[i<3; v,:,(i; i*i); i+:1]; v}; q[]
r:{(+; x)}; r 1
t:{(_f; x)}; #t 1
---
(3 4 6
 1.5 2.5 3.0)
(3;2.5;`a)
3 4 6
(1 2
 `a
 "bc")
(1;;2)
(1
 (1
  1 1))
(0 0
 1 1
 2 4)
(+;1)
2

### an error in an item of a list, and an index out of range
@status 1
k:{(x-1; x+`a; 0)}; k 1
---
type error
(x-1; x+`a; 0)
       ^

### an index out of range in a list item
@status 1
m:{(x 0; x 5)}; m 1 2 3
---
index error
(x 0; x 5)

### returns from loops, conditionals, lists and lambdas applied by an adverb
f:{if[x<0; :`neg]; :[x=0; :`zero; 1]; `pos}; (f -1; f 0; f 1)
f:{i:0; while[1; if[i>3; :i*10]; i+:1]}; f[]
f:{(1; :x; 3)}; f 7
f:{:2.5}; f[]
f:{{:x+1}'x}; f 1 2
f:{do[3; :x]; 0}; f 9
g:{if[x; :(x; g x-1)]; ()}; g 3
qs:{if[2>#x; :x]; p:x 0; (qs x@&x<p),(x@&x=p),qs x@&x>p}; qs 3 1 4 1 5 9 2 6
---
`neg `zero `pos
40
1 7 3
2.5
2 3
9
(3
 (2
  (1;())))
1 1 2 3 4 5 6 9

### an error in the value a function returns
@status 1
f:{:x+`a}; f 1
---
type error
:x+`a
  ^

### lists of numbers made in a function: integers alone, floats alone, mixed, long, shared
f:{(x; x+1; x*2)}; (f 1; f 1.5)
f:{(x; 1.5; 2)}; f 1
f:{(x; `a; 2)}; f 1
f:{(x;x;x;x;x;x;x;x;x)}; f 2
f:{(x;x;x;x;x;x;x;x)}; f 2.5
f:{(x+1; (x; x*2); x)}; f 1
f:{a:(x; x); a[0]:5; a}; f 1
f:{i:0; r:(); while[i<3; r,:,(i; i*0.5); i+:1]; r}; f[]
---
(1 2 2
 1.5 2.5 3.0)
(1;1.5;2)
(1;`a;2)
2 2 2 2 2 2 2 2 2
2.5 2.5 2.5 2.5 2.5 2.5 2.5 2.5
(2
 1 2
 1)
5 1
((0;0.0)
 (1;0.5)
 (2;1.0))
