# A return taken inside brackets hands on the argument list as the value. An argument left out
# was an empty slot in that list, and the verbs that walk a list's items (grading, grouping,
# match) read it as an object.

### a bracket list left by a return holds nil for a missing argument
\e 0
x:1 2
x[;:1]
_n~*x[;:1]
>x[;:1]
<x[;;:1]
=x[;:1]
f:{x}
{>f[;:x]}3
---
(;1)
1
0 1
2 0 1
(,0
 ,1)
0 1
