# Calls from compiled code: the values a call binds and moves aside, and what can still see
# them after it returns or while it is suspended.

### a suspension deep in a recursion reads the innermost call's parameters and locals
@status 1
r:{[n] a:n*10; :[n<1; a+`x; r n-1]}
r 3
a
n
\
r 0+1
---
type error
[n] a:n*10; :[n<1; a+`x; _f n-1]
                    ^
0
0
r 3
type error
[n] a:n*10; :[n<1; a+`x; _f n-1]
                    ^

### closures and projections made inside a call keep its values after it returns
mk:{[n] {x+n}}; add3:mk 3; add3 4
p:{[a;b] a+b}; q:{[n] p[n]}; g:q 5; g 2
c:{[n] f:{x*n}; f}; (c 2) 5
w:{[n] k:{x,n}; k'!n}; w 3
z:{[n] :[n<1; _f; z n-1]}; (z 3) 0
---
7
7
10
(0 3
 1 3
 2 3)
{[n] :[n<1; _f; _f n-1]}

### a parameter assigned in the body, also on the way down a recursion
f:{x:x+1; x*2}; f 3
h:{[n] n:n-1; :[n<1; 0; 1+h n]}; h 5
m:{[n;s] :[n<1; s; m[n-1; s,n]]}; m[4; !0]
o:{[n] t:n; :[n<1; t; o[n-1]+t]}; o 10
s:{[a] b:a+1; a:b*10; {x,y}[b;a]}; s 1
---
8
4
4 3 2 1
55
2 20

### recursion by brackets and by juxtaposition stops with a stack error at the same depth
\e 0
e:{[n] :[n<1; 0; 1+e[n-1]]}; (e 499; e 500)
e 501
d:{:[x<1;0;1+d x-1]}; (d 499; d 500)
d 501
u:{:[x<1;0;1+v x-1]}; v:{:[x<1;0;1+u x-1]}; u 600
e 3
---
499 500
stack error
499 500
stack error
600
3

### a function literal met again sees the values of the call it is met in
f:{[n] {x+n}'!3}
(f 1; f 10; f 100)
loop:{[n] s:0; i:0; while[i<n; s+:{x+i}[1]; i+:1]; s}
loop 5
r:{[n] :[n<1; 0; +/{x+n}'(n; r n-1)]}
r'!4
t:{[n] :[n<1; ,0; {(x;n),t n-1}'1]}
t 2
v:{[w] q:w*2; {x+q}'1 2}
(v 1; v 5)
h:{[n] m:{x+n}; m 1}
(h 1; h 2; h 3)
---
(1 2 3
 10 11 12
 100 101 102)
15
0 3 9 18
1 2 1 1 0
(3 4
 11 12)
2 3 4

### closures that outlive the call, or the function they were made in
mk:{[n] {x+n}}; a:mk 1; b:mk 2; mk:0; (a 5; b 5)
g:{[n] k::{x+n}; {x*n}'1 2}
g 2
k 1
g 3
k 1
k2:k; g 4
(k 1; k2 1)
c:{[n] {x+n}[n]}
c'1 2 3
p:{[n] {[y] x+y+n}}
(p 3) 4
---
6 7
2 4
3
3 6
4
4 8
5 4
2 4 6
10

### a suspension inside a closure met again reads that call's values
@status 1
s:{[n] {x+n+`a}'1 2}
s 1
n
x
\
s 2
n
---
type error
x+n+`a
at execution instance 1 of "+"
1
1
s 1
type error
x+n+`a
at execution instance 1 of "+"
2

### empty brackets and brackets of several arguments applied in a function
g:{1}; h:{x}; k:{[a;b] a}; f:{(g[]; h[]; k[])}; f[]
d:1 2 3; f:{d[]}; f[]
f:{e:.((`a;1);(`b;2)); e[]}; f[]
f:{m:(1 2;3 4); (m[1;0]; m[;1]; m[0;])}; f[]
f:{p:{x+y}[1]; p[2]}; f[]
f:{q:{x*y}; r:q[3;]; (q[4;2]; r 5)}; f[]
---
(1;;{[a;b] a}[;])
1 2 3
1 2
(3
 2 4
 1 2)
3
8 15

### an index out of range of a matrix in a function
@status 1
f:{m:(1 2;3 4); m[5;0]}; f[]
---
index error
m:(1 2;3 4); m[5;0]

### more arguments than a call holds in place: brackets, apply, each-pair and over
f:{[a;b;c;d;e;f;g;h;i] a+i}
f[1;2;3;4;5;6;7;8;9]
f . 1+!9
{[a;b;c;d;e;f;g;h;i;j] j,a}[1;2;3;4;5;6;7;8;9;10]
{x+y}'[1 2;10 20]
{x*y}/[1;2 3 4]
---
10
10
10 1
11 22
24

### an error in a call of nine arguments shows the failing body
@status 1
{[a;b;c;d;e;f;g;h;i] a+i}[1;2;3;4;5;6;7;8;`x]
---
type error
[a;b;c;d;e;f;g;h;i] a+i
                     ^
