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
