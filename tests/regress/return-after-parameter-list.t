# A body that starts with a return right after its parameter list, {[a;b] :a+b}, failed to
# compile with a parse error: the colon was taken for one written after a bracket application.

### a return first in a body with named parameters
f:{[a;b] :a+b}
f[1;2]
g:{[n]:[n<2;:n;:g[n-1]+g[n-2]]}
g 10
{[a] :a;2}[7]
{[a] :a:3}[1]
---
3
55
7
3
