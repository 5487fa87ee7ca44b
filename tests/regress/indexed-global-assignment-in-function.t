# m[i]::y in a function was read as m[i] applied to ::y: it answered y, or failed with "rank",
# and left the global alone. It assigns the global at i, as @[`m;i;:;y] does.

### the global is amended at the index, whatever it holds
m:.()
f:{m[x]::1}
f`a
m
v:1 2 3
g:{v[x]::0}
g 1
v
w:2 2#0
{w[x;y]::1}[1;0]
w
{u[`a]::x}7
u
D:.,(`k;1 2)
H:D
{D.k[x]::9}0
{D.j::x}5
(H;D)
---
1
.,(`a;1;)
0
1 0 3
1
(0 0
 1 0)
7
.,(`a;7;)
9
5
(.,(`k
    1 2
    )
 .((`k
    9 2
    )
   (`j;5;)))

### a failing index leaves the global as it was
\e 0
v:1 2 3
g:{v[x]::0}
g 5
v
---
index error
1 2 3

### in one -x text
@args -x v:1,2,3;g:{v[x]::0};g[1];m:.();{m[x]::1}`a;(v;m)
---
(1 0 3
 .,(`a;1;))
