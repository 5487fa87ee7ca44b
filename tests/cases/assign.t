# Assignment: a plain name, chains, modified assignment, and paths into dictionaries.

### an assignment prints nothing, a following statement shows the value
a:1
a:1;a
---
1

### assignment is right to left and yields its value
a:b:3
a
b
(c:4)+1
---
3
3
5

### modified assignment applies the verb to the old value
a:1
a+:2
a
a-:
a
---
3
3
-3
-3

### assigning into a dictionary path
d.x:1
d.y:2
d.x
d
---
1
.((`x;1;)
  (`y;2;))

### a value assigned to two names is not shared by later changes
a:1 2 3
b:a
a-:
a
b
---
-1 -2 -3
-1 -2 -3
1 2 3
