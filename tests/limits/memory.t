# Running out of memory or stack is an error, and the console answers the next line. Each case
# runs under an address-space limit, with the error display off (no suspension).

### memory exhausted while computing is wsfull
@ulimit-v 400000
\e 0
0I</:\_hat 3 1 2
1+1
---
wsfull error
2

### a search table too large for memory is wsfull
@ulimit-v 700000
\e 0
a:!40000000; #a?/:1 2
1+1
---
wsfull error
2

### without room for a large stack, deep nesting is a stack error
@ulimit-v 60000
\e 0
.(70000#"-"),"1"
1+1
---
stack error
2
