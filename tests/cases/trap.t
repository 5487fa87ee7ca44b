# The error trap: f applied to its arguments gives (0;result), or (1;message) when it fails,
# and a caught error is neither reported nor suspends the console.

### success gives (0;result)
.[{x+1};,1;:]
.[+;(1;2);:]
.[{x};,`ab;:]
.({x*2};,3;:)
r:.[{x};,"ab";:]
r 1
---
(0;2)
(0;3)
(0;`ab)
(0;6)
"ab"

### failure gives (1;message) as a value; the error is not reported and the console goes on
r:.[{x+`a};,1;:]
s:.[+;(1;`a);:]
t:.(1 2 3;,5;:)
.[{x+`a};,1;:]
(r 0;s 0;t 0)
(r 1;s 1)
t 1
1+1
---
(1
 "type")
1 1 1
("type"
 "type")
"index"
2

### a caught error inside a function, and a real error after a caught one
\e 0
safe:{.[x;y;:]}
r:safe[{x%`a};,1]
r 0
u:.[{x+`a};,1;:]; 1+`b
---
1
type error

### the three-argument amend forms that share the syntax
@[1 2 3;1;-]
.[(1 2;3 4);(1;0);-]
@[(1;2 3);1;|]
---
1 -2 3
(1 2
 -3 4)
(1
 3 2)
