# Nesting at the edges: console brackets, parser depth and deep values.

### a hundred open parentheses at the console are too deep
\e 0
((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((1
5
---
nest error
5

### ninety-nine levels are fine
(((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((1)))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))
---
1

### a list nested deeper than the console shows is cut with dots
a:1
do[25;a:,a]
a
---
,,,,,,,,,,,,,,,,,,,,...

### an index or an amend path nested past the walkers' limit fails with stack, and each limit holds again after
\e 0
i:{,x}/[2001;2]
#(!5)@i
#(!5)@*i
a:!5
a[i]:7
a[*i]:7
a
v:{,x}/[2100;0]
#$.[v;2001#0;:;5]
#$.[v;1999#0;:;5]
#(!5)@*i
---
stack error
1
stack error
0 1 7 3 4
stack error
1
1
