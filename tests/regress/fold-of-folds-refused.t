# A verb between two slashes was refused before compiling, so the sum of sums +/+/x was a
# syntax error while +/ +/x ran.

### a fold of folds runs written without a blank
+/+/(1 2;3 4)
+/*/(1 2;3 4)
|/&/(1 5;3 4)
+/>/(1 2;3 2)
+/%/(8.0 2;4 8)
x:(1 2;3 4); +/+/x
---
10
11
4
0
2.25
10

### adverbs stacked between slashes are still refused
\e 0
+/'/1 2
+/\/1 2
---
syntax error
syntax error
