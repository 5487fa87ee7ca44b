# A dictionary replaced while the line that names its entries runs must not be freed under it.

### replacing a dictionary, then reading a dotted name into it on the same line
@status 1
d:.,(`k;1)
d:0; d.k
d
---
rank error
0

### on the next line the name is resolved again
\e 0
d:.,(`k;1)
d:0
d.k
---
type error

### a name created in a dictionary held by two names changes only one of them
d.a:1
e:d
d.x:1
e
d
---
.,(`a;1;)
.((`a;1;)
  (`x;1;))

### a directory stored into itself is stored as a copy
x:.w
4:x
.w.y:.w
4:y
---
5
5

### a function with locals shown and dropped leaves nothing behind
{a:1}
{a:1;2}
---
{a:1}
{a:1;2}
