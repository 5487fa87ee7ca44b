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
