# Least squares through the singular value decomposition: a _lsq b gives the coefficients z
# of the combination of b's items that comes closest to a, one z per right-hand side.

### exact systems: a diagonal and a full 3 x 3 solved against the identity
(1 0;0 1) _lsq (2 0;0 4)
r:{(_ 0.5+1e9*x)%1e9}
r'(1 0 0;0 1 0;0 0 1) _lsq (2 1 1;1 3 2;1 0 0)
r'(1 0;0 1.0) _lsq (1 2;3 4)
{4:x}'(1 0;0 1) _lsq (1 2;3 4)
---
(0.5 0.0
 0 0.25)
(0 0 1.0
 -2 1 3.0
 3 -1 -5.0)
(-2 1.0
 1.5 -0.5)
-2 -2

### one vector: the best scale factor; an overdetermined line fit
2 4 _lsq ,1 2
r:{(_ 0.5+1e9*x)%1e9}
r 6 5 7 10 _lsq (1 1 1 1;1 2 3 4)
r 1 2 3 _lsq (1 1 1;1 2 3)
---
,2.0
3.5 1.4
0 1.0

### singular and underdetermined systems give the minimum-norm solution, not an error
r:{(_ 0.5+1e9*x)%1e9}
r 2 4 _lsq (1 2;1 2)
r'(1 0;0 1) _lsq (1 2;2 4)
1 0 _lsq ,0 0
1 2 _lsq (1 0;0 1;1 0;0 1)
---
1 1.0
(0.04 0.08
 0.08 0.16)
,0.0
0.5 1 0.5 1.0

### types: b a list of numeric vectors, a a numeric vector or a list of them
\e 0
1 2 _lsq 1 2
1 2 _lsq (1 2;1)
1 2 _lsq (1 2;"ab")
`a _lsq ,1 2
(1 2;`a) _lsq (1 2;3 4)
---
type error
type error
type error
type error
type error

### lengths: nothing empty, every vector of the count of b's first item
\e 0
1 2 _lsq (1 2;1 2 3)
1 2 3 _lsq (1 2;3 4)
(1 2;1 2 3) _lsq (1 2;3 4)
() _lsq ,1 2
1 2 _lsq ()
1 2 _lsq ,!0
---
length error
length error
length error
length error
length error
length error

### float matrices: the product and the inverse agree with the definitions built on _dot and _lsq
n:60
i:!n
a:{(((x*1103)+(i*7919)+x*i)!1009)%1009.0}'i
b:{@[x;y;+;5.0]}'[a;i]
1e-12>|/_abs ,/(a _mul b)-a _dot\:b
1e-12>|/_abs ,/(_inv b)-((2#n)#1,n#0) _lsq b
1e-12>|/_abs ,/((b _mul _inv b)-(2#n)#1.0,n#0)
---
1
1
1

### products: a row is a float vector where its row of x or any row of y is; shapes are checked
\e 0
(1 2;3 4) _mul (5 6;7 8)
(1 2.0;3 4) _mul (5 6;7 8)
(1 2 3.0;4 5 6) _mul (1 0;0 1;1 1)
(1 2;3 4) _mul (5 6;7 8.0)
(1 2.0;3 4) _mul (1 2 3.0;4 5 6;7 8 9)
---
(19 22
 43 50)
(19 22.0
 43 50)
(4 5.0
 10 11)
(19 22.0
 43 50.0)
length error

### inverses: a singular or nearly singular matrix gives the pseudo-inverse, as a non-square one does
r:{(_ 0.5+1e9*x)%1e9}
r'_inv (2 0.0;0 4)
r'_inv (1 2.0;2 4)
r'_inv (1 2.0;2 4.0000000001)
r'_inv (1 0 0.0;0 1 0)
---
(0.5 0.0
 0 0.25)
(0.04 0.08
 0.08 0.16)
(0.04 0.08
 0.08 0.16)
(1 0.0
 0 1.0
 0 0.0)

### _dot of float rows with a vector or with rows of their shape adds the products in row order
i:!40
a:{(((x*1103)+(i*7919)+x*i)!1009)%1007.3}'i
v:(i%7.1)-3
(_bd a _dot v)~_bd +/a*v
(_bd v _dot a)~_bd +/v*a
(_bd a _dot a)~_bd +/a*a
(1 2.0;3 4.0) _dot 5 6.0
\e 0
(1 2.0;3 4.0) _dot 5 6 7.0
---
1
1
1
23 34.0
length error

### nulls and infinities go through the built-in decomposition, as they always did
_inv (1 0n;0 1.0)
_inv (0i 0;0 1.0)
1 2 _lsq (1 0n;0 1.0)
(1 0n;0 1.0) _mul (1 2.0;3 4)
---
(0n 0n
 0n 0n)
(0n 0n
 0n 0n)
0n 0n
(0n 0n
 3 4.0)
