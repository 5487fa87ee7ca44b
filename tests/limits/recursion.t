# Recursion without end stops with a stack error, never with a crash.

### a function that calls itself
\e 0
f:{f x}
f 1
---
stack error

### two functions that call each other
\e 0
g:{h x}
h:{g x}
g 1
---
stack error

### recursion through an adverb
\e 0
k:{k'x}
k 1
---
stack error

### recursion through the self-reference
\e 0
m:{_f x}
m 2
---
stack error

### the interpreter works normally after a stack error
\e 0
f:{f x}
f 1
{x}3
---
stack error
3
