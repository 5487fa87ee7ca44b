# Symbol keys with a vector of their count make a dictionary, as they do with a general list:
# a list of uniform atoms is held as a vector, so it used to be refused.

### keys with every kind of vector, and the values read back
(`a`b)!(1;2)
(`a`b)!1.5 2
(`a`b)!"xy"
(`a`b)!`c`d
`a!,7
d:(`a`b`c)!10 20 30
d`b
d[`c]+1
!d
(0#`)!!0
---
.((`a;1;)
  (`b;2;))
.((`a;1.5;)
  (`b;2.0;))
.((`a;"x";)
  (`b;"y";))
.((`a;`c;)
  (`b;`d;))
.,(`a;7;)
20
31
`a `b `c
.()

### counts that differ are still refused
\e 0
(`a`b)!1 2 3
(`a`b)!1
---
int error
type error
