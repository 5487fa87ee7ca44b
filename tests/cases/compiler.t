# Compiling: verbs monadic or dyadic by position, derived verbs, lambdas and their parameters,
# and the errors of malformed text.

### a statement ending in a verb or adverb is a derived verb
+/
2+
-
+:
0:
+/:
+':
---
+/
2+
-
+:
0:
+/:
+':

### lambdas show their text; parameters are explicit or implied by x y z
{x+y}
{z}
{[a;b] a}
---
{x+y}
{z}
{[a;b] a}

### a malformed parameter list
\e 0
{[a b] a}
{[1a] a}
{[a;] a}
---
parameter error
parameter error
parameter error

### a lambda is called with brackets or by juxtaposition
f:{[a;b] a}
f[1;2]
g:{x}
g 3
g[4]
---
1
3
4

### projections fill the missing arguments
@status 1
f:{x}
{x+y}[1]
{x+y+z}[1;2]
{x+y+z}[;2]
f[1;2]
---
{x+y}[1;]
{x+y+z}[1;2;]
{x+y+z}[;2;]
valence error

### the syntax pre-check refuses some texts outright
\e 0
	1
'
a:\t
+///1 2
---
syntax error
syntax error
\t  syntax error
syntax error

### brackets and colons with nothing to apply are parse errors
\e 0
[1]
1;[2]
(1):2
"a":2
7:1
---
parse error
parse error
parse error
parse error
parse error

### reserved verb names must exist
\e 0
_nosuch 1
_abs:1
---
reserved error
parse error
