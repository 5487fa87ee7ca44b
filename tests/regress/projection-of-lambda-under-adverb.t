# A projection of a verb under an adverb made by brackets, +/[10], applied on a later line read
# its filled arguments as those of the bare verb (11 12 for 1 2, not 13), and in brackets was a
# valence error. With a lambda, {x+y}/[100], it gave back the projection filled instead of its
# value, and with three or more arguments, {x+y+z}/[0;;10 20], it could not be made at all.

### projections of lambdas under adverbs, applied
y:{x+y}/[100]
(y 1 2 3;y[1 2 3];(+/[100]) 1 2 3)
{x+y}\[100] 1 2
{x,y}'[1 2] 3 4
p:{x+y+z}/[0;;10 20]
(p 1 2;p[1 2])
{x+y+z}\[0;;10 20] 1 2
q:{x+y+z}'[;1 2;]
q[5;7]
f:{x+y+z}/
f[0;1 2;10 20]
---
106 106 106
100 101 103
(1 3
 2 4)
33 33
0 11 33
13 14
33

### a stored projection of a primitive under an adverb, on later lines
q:+/[10]
q 1 2
q[1 2]
e:-'[10]
e 1 2
a:+'[;10 20]
a 1 2
r:,/:[1 2]
r 3 4
m:{x*2}/[3]
m 1
---
13
13
9 8
11 22
(1 2 3
 1 2 4)
8

### each-pair in brackets is not made, projected or not (it gave ,1 4 9)
\e 0
p:-':[;1 4 9]
p 0
-':[0;1 4 9]
0 -': 1 4 9
---
nyi error
nyi error
-1 3 5
