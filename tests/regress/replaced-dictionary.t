# A dictionary replaced while the line that names its entries runs must not be freed under it.

### replacing a dictionary, then reading a name bound to one of its entries
d:.,(`k;1)
d:0; d.k
d
---
1
0

### on the next line the name is resolved again
\e 0
d:.,(`k;1)
d:0
d.k
---
type error
