# The check run before compiling refused ordinary programs: a name ending in 00 being assigned
# (t00:5), a drop of a join (1_,x) and a minus of a unique (10-?x) were syntax errors.

### names ending in zeros are assigned
t00:5
y2000:1
t00+y2000
---
6

### drop of a join and minus of a unique run
1_,/" ",/:("a";"b")
1_,/("ab";"cd")
x:1 2 3 1
10-?x
---
"a b"
"bcd"
9 8 7

### the patterns that stay refused
\e 0
00:3
x:`:a
1\,2
---
syntax error
syntax error
syntax error
