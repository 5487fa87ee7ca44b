# In a body, a dotted name whose first name did not exist read as its own keys (`r, `r `s):
# the missing name's nil was indexed by them. It reads nil, as any missing name does, and the
# value once the name is made.

### a missing first name reads nil, then the value assigned later
f:{e.r}
g:{e.r.s}
(5:f[];5:g[])
e.r:.,(`s;4)
(f[];g[])
---
(""
 "")
(.,(`s;4;)
 4)
