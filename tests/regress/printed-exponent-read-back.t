# Large floats print with a signed exponent (1e+07), and a plus sign after the exponent letter
# was not part of a number, so the printed text, typed in or evaluated, was a parse error.

### a plus sign in the exponent reads as a number
1e+5
1.5E+3 2
x:1e+7; x
---
100000.0
1500 2.0
1e+07

### the printed text of large and small floats reads back
{x~. 5:x}'(1e100;1e7;-1e+20;1.5e-300;1e+07 2.5)
---
1 1 1 1 1

### an exponent sign without digits is still not a number
\e 0
1e+
2e+-1
---
parse error
parse error
