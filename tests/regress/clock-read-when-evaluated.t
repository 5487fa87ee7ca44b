# The clocks are read each time they are evaluated, not when their reference is compiled,
# also inside a function called often enough for its compiled forms to be made.

### the clocks move between two readings of one line and of a function
f:{_t}
g:{_T}
h:{x+_t}
r:(f[]; f[]; f[]; f[]; g[]; g[]; g[]; h 1; h 1; h 1)
a:_t
b:_T
c:f[]
d:g[]
e:h 0
r:`4: "sleep 1"
(_t>a; _T>b; f[]>c; g[]>d; (h 0)>e; {_t}[]>a)
---
1 1 1 1 1 1
