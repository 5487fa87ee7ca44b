# A composition ending in a value and the dyadic @ is applied to one argument, as the same
# shape ending in . is, instead of being projected.

### the longest run of equal items through a composition ending in @
f:|/#:'{x\'x}@
f 1 2 3 0
---
4

### cases of a value followed by @, . or ?
h:{x+1}@
h 5
h[5]
k:1 2 3@
k 2
g:{-/x*|y}.
g (1 2;3 4)
q:{x+y}@
q[1] 2
---
6
6
3
-2
3
