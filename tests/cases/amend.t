# Amend: assignment to part of a variable, the @ and . amend verbs, modified assignment,
# copy-on-write, type changes, dictionary growth and the errors that leave values intact.

### a[i]:y on a vector; the assigned part is the value
a:1 2 3
a[1]:4
a
(a[2]:7)
a[0 2]:9
a
a[0 2]:5 6
a
a[!0]:8
a
---
1 4 3
7
9 4 9
5 4 6
5 4 6

### a vector that receives another type becomes a list, and a uniform list a vector again
a:1 2 3
a[1]:"x"
a
a[1]:2.5
a
a[0 2]:0.5 3.5
a
b:,1
b[0]:2.5
b
c:(1;`a)
c[1]:2
c
s:"hello"
s[0]:"j"
s[1 2]:"ip"
s
---
(1;"x";3)
(1;2.5;3)
0.5 2.5 3.5
,2.5
1 2
"jiplo"

### copy-on-write: a value held twice is copied before it changes
a:1 2 3
b:a
b[0]:9
(a;b)
m:(1 2;3 4)
n:m
n[0;0]:7
(m;n)
d:.,(`k;`u`v)
e:d
e[`k;0]:`w
(d . `k;e . `k)
---
(1 2 3
 9 2 3)
((1 2
  3 4)
 (7 2
  3 4))
(`u `v
 `w `v)

### at depth: one place, a column, several rows, and a nested index with y split
c:(1 2;3 4;5 6)
c[1;1]:99
c
c[;0]:0
c
c[0 2;1]:(7;8)
c
c[(0;1 2);0]:(10;20 30)
c
l:(1;2 3;"ab")
l[2;1]:"z"
l
---
(1 2
 3 99
 5 6)
(0 2
 0 99
 0 6)
(0 7
 0 99
 0 8)
(10 7
 20 99
 30 8)
(1
 2 3
 "az")

### dictionaries grow when a new key is assigned; nil becomes a dictionary
d[`x]:1
d[`y]:2
d
d.z:3
d[`x`y]:(10;20)
d
e:.()
e[`a;`b]:1
e.a.b
e[`a;`c]:2
e . `a`c
e[;`b]
---
.((`x;1;)
  (`y;2;))
.((`x;10;)
  (`y;20;)
  (`z;3;))
1
2
,1

### the amend verbs on a value return a changed copy
v:1 2 3
@[v;1;:;9]
@[v;0 1;:;9]
@[v;1 1;{x,y};9]
@[v;0 0 2;+;1]
.[(1 2;3 4);(1;0);:;9]
.[(1 2;3 4);(;1);:;0]
.[(1 2;3 4);();:;0]
@[v;();:;0]
v
---
1 9 3
9 9 3
(1
 2 9 9
 3)
3 2 4
(1 2
 9 4)
(1 0
 3 0)
0
1 2 3
1 2 3

### the amend verbs on a symbol change the variable and return the symbol
a:1 2 3
.[`a;,1;:;5]
a
@[`a;0;:;`s]
a
@[`a;2;+;10]
a
---
`a
1 5 3
`a
(`s;5;3)
`a
(`s;5;13)

### modified assignment, whole and in part
a:1 2 3
a+:1
a
a[1]+:10
a[0 0 2]+:1
a
b:1 2 3
b[1]+:0.5
b[0 2]+:0.5
b
c:(1 2;3 4)
c[;0]+:1
c
---
2 3 4
2 3 4
13
4 4 5
4 13 5
2.5
1.5 3.5
1.5 2.5 3.5
2 4
(2 2
 4 4)

### modified assignment of one key: held once, shared, and failing
\e 0
d:.((`a;1);(`b;1 2))
d[`a]+:1
d[`b]*:10
d[`a]-:0.5
d.b+:1
e:d
d[`a]+:1
d.b-:1
(d`a;e`a;d`b;e`b)
d[`a]+:`x
d[`b]+:1 2 3
d
---
2
10 20
1.5
11 21
2.5
10 20
(2.5
 1.5
 10 20
 11 21)
type error
length error
.((`a;2.5;)
  (`b
   10 20
   ))

### a variable holding a symbol is a reference to the variable it names
a:1 2 3
x:`a
x[0]:100
a
x
---
100 2 3
`a

### errors of amend
\e 0
a:1 2 3
a[5]:1
a[-1]:1
a[1.5]:1
a[`x]:1
a[0 1]:1 2 3
a[0;0]:1
d:.,(`k;1)
d[0]:1
d[`q.r]:1
n:5
n[0]:1
.[`_x;();:;1]
---
index error
index error
int error
type error
length error
rank error
type error
domain error
rank error
domain error

### a failed amend leaves every value as it was
\e 0
a:1 2 3
a[0 1]+:(1;`x)
a
a[0]+:`x
a
d:.((`a;1);(`b;2))
d[`a`b]+:`x
d
d[`k]+:5
d
c:(1 2;3 4)
c[;0]+:`x
c
@[a;0 1;+;(1;`x)]
a
---
type error
1 2 3
type error
1 2 3
type error
.((`a;1;)
  (`b;2;))
type error
.((`a;1;)
  (`b;2;))
type error
(1 2
 3 4)
type error
1 2 3

### a[i]:y in a function body: in place when only the body holds the vector, a copy otherwise
f:{[v] v[0]:99; v}
a:1 2 3
(f a; a)
g:{[n] v:n#0; i:0; while[i<n; v[i]:i*i; i+:1]; v}
g 5
h:{[v] v[1]:1.5; v}
h 1 2 3
k:{[v;y] v[1]:y; v}
(k["abc";"x"]; k[`a`b`c;`z]; k[1.5 2.5;0.5]; k[1 2 3;`s])
m:{[v] (v[0]:10; v)}
m 1 2 3
p:{[v] v[1]+:10; v[0 2]:7; v}
p 1 2 3
q:{[v] w:v; v[0]:5; (v;w)}
q 1 2
---
(99 2 3
 1 2 3)
0 1 4 9 16
(1;1.5;3)
("axc"
 `a `z `c
 1.5 0.5
 (1;`s;3))
(10
 1 2 3)
7 12 7
(5 2
 1 2)

### the index of a[i]:y: calls, an assignment and nested indexing in it
a:!5; f:{x+1}; a[f 1]:6; a
a:!5; a[i:2]:5; (a;i)
a:!5; a[a[1]]:0; a
m:(1 2 3;4 5 6); m[1;]:7; m[;0]:0; m
d:.(); i:0; do[3; d[`$$i]:i; i+:1]; d
g:{a:!3; a[:[x;0;1]]:9; a}; (g 0; g 1)
---
0 1 6 3 4
(0 1 5 3 4
 2)
0 0 2 3 4
(0 2 3
 0 7 7)
.((`"0";0;)
  (`"1";1;)
  (`"2";2;))
(0 9 2
 9 1 2)

### a[i]:y in a function body out of range or at a bad index fails and leaves the vector
\e 0
e:{[v;i] v[i]:9; v}
a:1 2 3
e[a;3]
e[a;-1]
e[a;1.5]
a
---
index error
index error
int error
1 2 3

### a[i]:y in a function body on a hash index goes the general way
\e 0
h:_hash 10 20 30
f:{[v;d] v[0]:d; v}
f[h;.((`a;1))]
f[h;5]
(10 20 30;h)?30
---
type error
type error
2

### d[s]:y at one key: the value replaced or a new entry made, shared ones copied, names kept
\e 0
d:.,(`a;1)
d[`a]:2
d[`b]:3
d
d[`a.b]:4
d[`]:5
e:d
e[`a]:9
(d[`a]; e[`a])
d[`c]:.,(`x;1)
d[`c]:7
d[`c]
G.q:1
u:{G.q}
u[]
G[`q]:2
u[]
G[`r]:3
v:{G.r}
v[]
f:{[n] r:.(); r[`k]:n; r[`k]:n+1; r}
f 5
---
.((`a;2;)
  (`b;3;))
domain error
type error
2 9
7
1
2
3
.,(`k;6;)

### a dictionary entry changed by a verb, alone or shared, in a loop and in a function
d:.((`a;1);(`b;2.5);(`c;"xy");(`e;1 2 3)); d[`a]+:1; d[`b]*:2; d[`c],:"z"; d[`e]-:1; d
d:.,(`a;1); e:d; d[`a]+:1; (d;e)
d:.,(`a;1); f:{d[`a]+:x; d}; f 5
d:.,(`a;1); d[`a]|:5; d[`a]<:3; d
d:.,(`a;0I); d[`a]+:1; d[`a]%:0; d
x:5; d:.,(`a;x); d[`a]+:1; d[`a]*:3; (x; d)
d:.,(`a;5); d[`a]<:3; d[`a]!:2; d[`a]%:2; d
w:`a`b`a`c`a; d:.(); i:0; do[#w; :[_n~d w i; d[w i]:1; d[w i]+:1]; i+:1]; d
---
.((`a;2;)
  (`b;5.0;)
  (`c
   "xyz"
   )
  (`e
   0 1 2
   ))
(.,(`a;2;)
 .,(`a;1;))
.,(`a;6;)
.,(`a;0;)
.,(`a;-0I;)
(5
 .,(`a;18;))
.,(`a;0;)
.((`a;3;)
  (`b;1;)
  (`c;1;))

### a dictionary entry that a verb cannot change is left as it was
@status 1
d:.,(`a;1); d[`a]+:`x
d
---
type error
d:.,(`a;1); d[`a]+:`x
                 ^
.,(`a;1;)

### an item of a vector set in a loop, of its type or not, alone or shared
f:{v:x#0; i:0; while[i<x; v[i]:i*i; i+:1]; v}; f 5
f:{v:x#0.0; i:0; while[i<x; v[i]:i*0.5; i+:1]; v}; f 4
f:{v:x#0; v[1]:2.5; v}; f 3
f:{v:x#0.0; v[1]:2; v}; f 3
f:{v:x#0; w:v; v[1]:7; (v;w)}; f 3
v:3#0; w:v; f:{v[1]:7; v}; (f[]; w)
f:{v:x#0; a:(v[2]:5); (a; v)}; f 3
f:{v:x; v[0]:9; v}; (f 1 2; f (1;`a); f "abc")
---
0 1 4 9 16
0 0.5 1 1.5
(0;2.5;0)
(0.0;2;0.0)
(0 7 0
 0 0 0)
(0 7 0
 0 0 0)
(5
 0 0 5)
(9 2
 (9;`a)
 (9;"b";"c"))

### an item set outside a vector, or at an index that is no integer, leaves it as it was
@status 1
f:{v::x#0; v[3]:1}; f 3
v
f:{v::x#0; v[1.0]:1}; f 3
v
---
index error
v::x#0; v[3]:1
    ^
0 0 0
int error
v::x#0; v[1.0]:1
    ^
0 0 0
