# Shape verbs at the edges of size and nesting: deep results are built and released without
# recursion, and results too large to build fail at once.

### a reshape a hundred thousand levels deep
#(100000#1)#5
#^(100000#1)#5
#*(100000#1)#"ab"
---
1
100000
1

### shape follows a path two hundred thousand lists deep
#^(200000#1)#,1 2 3
---
200001

### results too large to build fail with wsfull
\e 0
1000000000000000#1
-1000000000000000#1 2
!1000000000000000
&,1000000000000000
&1000000000000000000 1000000000000000000 1000000000000000000 1000000000000000000 1000000000000000000 1000000000000000000 1000000000000000000 1000000000000000000 1000000000000000000 1000000000000000000
50000000 50000000 50000000#1
!1000000 1000000 1000000
!1e300
!0i
---
wsfull error
wsfull error
wsfull error
wsfull error
wsfull error
wsfull error
wsfull error
wsfull error
wsfull error

### large vectors are copied whole
#1000000#1 2 3
#600000_1000000#"abc"
#1 600000_1000000#"ab"
#(1000000#1),1000000#2
#3!1000000#1
#|1000000#1
#+(1000000#1;1000000#2)
---
1000000
400000
2
2000000
1000000
1000000
1000000
