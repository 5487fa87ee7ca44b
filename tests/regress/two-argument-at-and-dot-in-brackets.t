# @[x;i], .[x;p] and ?[x;y] in brackets were projections shown as written, taken by the
# valence of the verbs' longest forms, instead of x@i, x . p and x?y.

### the two-argument bracket forms of @ . and ?
@[1 2 3;1]
.[(1 2;3 4);1 0]
?[1 2 3;2]
@[{x*2};3]
f:@
f[10 20 30;2]
@[;1] 1 2 3
@[1 2 3;]
---
2
3
1
6
30
2
@[1 2 3;]
