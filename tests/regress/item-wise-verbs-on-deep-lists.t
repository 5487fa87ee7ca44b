# Arithmetic, comparison and the item-wise monadic verbs recursed into general lists without
# looking at the stack: a list nested deeper than the stack overflowed it. Under an address-space
# limit the interpreter runs on a small stack, so a modest depth shows it.

### item-wise verbs on a list nested deeper than the stack are a stack error
@ulimit-v 60000
\e 0
b:(100000#1)#1 2
-b
b+b
1+b
b=1
b<b
~b
_sin b
b!1
#b
1+1
---
stack error
stack error
stack error
stack error
stack error
stack error
stack error
stack error
1
2
