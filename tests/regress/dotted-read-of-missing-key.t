# A dotted read of a key its dictionary lacks is a value error at the top level, as any name
# without a value; only a first name assigned earlier in the same line defers it to the run.

### a missing key through a dictionary that exists
\e 0
d:.,(`a;1)
d.k
d.k+1
.d.a:2
.d.k
d.a
---
value error
d.k
^
value error
d.k
^
value error
.d.k
^
1

### a first name assigned earlier in the line is read when the line runs
\e 0
r:.,(`b;2); r.b
r:.,(`c;3); r.c
---
2
3
