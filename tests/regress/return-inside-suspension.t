# While an error suspension was open a return did not stop its function: statement loops went on
# after a `:` as they rightly go on after the suspended error, so an early return fell through.

### a return in a function called at a suspension ends the function
k:{[y] if[y;:7];99}
m:{[y] while[1; :y]; 5}
{x+1}`a
k 1
k 0
m 3
_ssr["";"b";"c"]
\
k 1
---
type error
x+1
 ^
7
99
3
""
{x+1}`a
7
