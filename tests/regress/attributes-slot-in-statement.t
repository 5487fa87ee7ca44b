# A name ending in a dot is the slot of its entry's attributes; the compiled statement must not
# read the value beside that slot as if it were the entry's key.

### the attributes of a name, used in a statement, under two kinds of value
\e 0
l:1; c:l.$,+ .8
l:.(); c:l.$,+ .8
a:1; b:a.; b~_n
---
type error
type error
1
