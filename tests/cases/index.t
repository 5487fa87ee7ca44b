# Selection with @ and . : top level, along a path, through names, and the monadic forms.

### @ on vectors and lists: an atom index gives the item, an index list keeps its shape
(10 20 30)@1
(10 20 30)@(0 2;1)
(10 20 30)@2 0 0
"abc"@1
(1;`a;"c")@0 1
(1;`a;"c")@1
(1 2;3 4)@1
(10 20 30)@!0
---
20
(10 30
 20)
30 10 10
"b"
(1;`a)
`a
3 4
!0

### @ errors
\e 0
(10 20 30)@3
(10 20 30)@-1
(10 20 30)@0 5
(10 20 30)@1.5
(10 20 30)@`a
5@0
---
index error
index error
index error
type error
type error
type error

### . along a path, one index per level; nil selects a whole level
m:(1 2 3;4 5 6)
m . (1;2)
m . 1 2
m . (;2)
m[1;2]
m[;2]
m[1]
m[0 1;0 2]
m . ((0;1);0)
m . ()
m[]
---
6
6
3 6
6
3 6
4 5 6
(1 3
 4 6)
1 4
(1 2 3
 4 5 6)
(1 2 3
 4 5 6)

### . errors: deeper than the value, out of range, a plain atom
\e 0
m:(1 2 3;4 5 6)
m . (0;0;0)
m . (2;0)
m[0;5]
5 . ,0
`a`b . `x
---
rank error
index error
index error
rank error
type error

### . on a vector: a one-item path is its item, a list holds independent indices
1 2 3 . ,1
v:10 20 30
v[1]
v[0 2]
v[2;0]
---
2
20
10 30
30 10

### dictionaries: keys select values, a missing key gives nil, a string runs in their scope
d:.((`a;1);(`b;2))
d@`a
d[`b]
d`b
d@`a`b
d@"a+b"
d@"q:a;q"
d
d . `a
d . ,`b
d[;]
d[`zz]
---
1
2
2
1 2
3
1
.((`a;1;)
  (`b;2;))
1
2
1 2

### nested dictionaries along a symbol path
d:.,(`a;.((`b;1);(`c;2)))
d . `a`c
d[`a;`b]
d[;`b]
d[`a][`c]
---
2
1
,1
2

### nil indexes as the data it is given
_n . 1
_n . ,"ab"
_n . (1;`a)
4:_n . ""
_n@`a`b
---
1
"ab"
(1;`a)
0
(;)

### nil errors
\e 0
_n . 1 2
_n . ,7
_n . 2.5
---
type error
type error
type error

### a symbol names a variable of the current directory
m:(1 2 3;4 5 6)
`m@1
`m . (1;2)
.`m
.`.w.m
4:.`nosuch
`undefined@5
---
4 5 6
6
(1 2 3
 4 5 6)
(1 2 3
 4 5 6)
6
5

### name errors through symbols
\e 0
m:1 2
`m@`x
.`_x
.`a._b
`m . ,1
`a_b . ,0
---
nyi error
domain error
domain error
2
domain error

### monadic @: atoms, dictionaries, nil and functions count as atoms
(@5;@1 2;@`a;@"";@"a";@.();@_n;@{x};@())
---
1 0 1 0 1 1 1 1 0

### monadic . runs text
."2*3"
."1 2 3"
."a:7"
a
---
6
1 2 3
7
7

### monadic . turns a dictionary into its entries and back
d:.((`a;1);(`b;`c))
. d
. . d
.()
4:.()
.(`a`b;`c`d)
.((`a;1);(`a;2))
---
((`a;1;)
 (`b;`c;))
.((`a;1;)
  (`b;`c;))
.()
5
.((`a;`b;)
  (`c;`d;))
.,(`a;2;)

### monadic . of a one-item list holding a string
\e 0
.,"ab"
---
valence error

### functions applied through @ and .
{x}@5
{x+y} . (1;2)
{x*2}@1 2 3
(*) . (3;4)
---
5
3
2 4 6
12

### v[i] in a function body: the item of each vector type, anything else as indexing gives it
\e 0
k:{[v;i] v[i]}
(k[1 2 3;1]; k[1.5 2.5;0]; k["abc";2]; k[`a`b;1]; k[(1;`a);1])
k[1 2 3;0 2]
k[1 2 3;3]
k[1 2 3;-1]
k[1 2 3;1.5]
s:{[v] t:0; i:0; while[i<#v; t+:v[i]*v[i]; i+:1]; t}
(s 1 2 3; s 0.5 1.5)
---
(2;1.5;"c";`b;`a)
1 3
index error
index error
type error
(14;2.5)

### d[s] in a function body: the value at a symbol, nil for a missing one, the rest as indexing gives it
\e 0
d:.((`a;1);(`b;2 3);(`c;.((`x;5))))
k:{[d;s] d[s]}
(k[d;`a]; k[d;`b]; k[d;`z])
k[d;`a`b]
k[d;"a"]
k[d;1]
n:{[s] d[s]}
d[`a]:10
n `a
---
(1
 2 3
 )
(1
 2 3)
1
type error
10
