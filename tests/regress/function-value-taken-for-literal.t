# A function reached through a parenthesis or a dotted name inside a running function was
# taken for a function literal there and closed over the caller's variables: it read the
# caller's locals instead of the globals it names, and its body was compiled again at every call.

### a named function called from inside another reads its own globals
a:1
f:{a}
d.f:{a}
g:{a:5; ((f)[];d.f[];f[];{a}[])}
g[]
fib:{:[x<2;x;(fib)[x-1]+d.fib[x-2]]}
d.fib:fib
fib 15
---
1 1 1 5
610
