# A dotted name a.b was bound, when its text was compiled, to the slot of b in whatever a held
# then. Later statements of the same text read and wrote a dictionary that was no longer a's,
# and a write reached every holder of a dictionary that an amend had copied shallowly. A dotted
# name now reads and writes the dictionary a holds when the statement runs, and a write copies
# what is shared on its path, as a[`b]:y does.

### statements of one -x text see what the earlier ones assigned
@args -x t:.,(`a;1,2);d:.();d.a:1;(t.a;d;d.a)
---
(1 2
 .,(`a;1;)
 1)

### one -x text reads a path that an earlier statement of it made
@args -x e.f.g:1;.q.r:2;(e.f.g;.q.r)
---
1 2

### one -x text: a copied dictionary's other holder keeps its entry
@args -x e:.((`k;1);(`j;2));A:e;e[`j]:3;e.k:9;(A`k;e`k)
---
1 9

### a script runs as one text and gives what typed lines give
@args -f dotted.w
---
(1 2
 .,(`a;1;)
 1
 1
 9
 1
 9)

### typed lines: every form of dotted write leaves the other holders as they were
e:.((`k;1);(`j;2))
A:e
e[`j]:3
e.k:9
e.k,:7
e.k[0]:5
e.k+:1
(A`k;e`k)
@[`e;`j;:;4]
B:e
e.k:0
(B`k;e`k)
m:.,(`a;.,(`b;1))
n:m
m.a.b:8
m.a.c:2
(n;m)
.q.s.m:1
Q:.q.s
.q.s.m:2
(Q;.q.s)
---
9 7
6 8
(1
 6 8)
`e
(6 8
 0)
(.,(`a
    .,(`b;1;)
    )
 .,(`a
    .((`b;8;)
      (`c;2;))
    ))
(.,(`m;1;)
 .,(`m;2;))

### in a function: every form of dotted write leaves the other holders as they were
D:.((`k;1);(`j;2))
H:D
F:{D.k:x}
F 9
H`k
{D.k,:x}3
{D.k+:x}10
{D.k[1]:x}0
{D.j-:x}1
(H;D)
m:.,(`a;.,(`b;1))
n:m
{m.a.b:x}8
(n`a;m`a)
.q.s.m:1
Q:.q.s
{.q.s.m:x}5
(Q;.q.s)
---
9
1
9 3
19 13
0
1
(.((`k;1;)
   (`j;2;))
 .((`k
    19 0
    )
   (`j;1;)))
8
(.,(`b;1;)
 .,(`b;8;))
5
(.,(`m;1;)
 .,(`m;5;))

### in a function: the path is made when missing, and a replaced dictionary is read anew
{.r.s.m:x}5
.r
d:.,(`a;1)
f:{d.a}
f[]
d:.,(`a;2)
f[]
---
5
.,(`s
   .,(`m;5;)
   )
1
2

### a dotted write through a value that holds no names fails and leaves it as it was
\e 0
k:5
F:{k.b:x}
F 1
k
G:{a._b:x}
---
rank error
5
reserved error

### a dotted name reads functions and lists as they are
d.f:{x+y}
d.L:1 2 3
(d.f[1;2];d.f/1 2 3;d.L[1];d.L 2;{d.L[x]}0)
---
3 6 2 3 1

### a value holding the workspace's directory: assigning a global still works
M:(.w;0)
g1:3
h:{g2::x}
h 4
(g1;g2;M[0]`g1)
---
4
(3;4;)

### a dotted read of a name assigned earlier in the same line, from a value not known when compiled
"dotdb" 1: .((`sub;1);(`b;2))
q:1: "dotdb"; (q.sub;q.b)
---
1 2
