# The random generator from its fixed start-up seed, draws with repetition, deals without
# repetition (n?m with n negative, and _draw with a negative bound), _draw's shapes, and _rand.

### the first draws after start-up are fixed by the seed, and the sequence continues
3?10
3?10
2?1.0
5?3
---
2 7 8
0 8 0
0.0210574 0.12303
0 1 2 2 2

### every run starts the same sequence again
5?3
3 _draw 10
---
0 2 2 0 2
0 0 1

### draws with repetition keep to their range
d:1000?7
(#d;&/~d<0;|/d;4:d)
+/100000?1
0?10
4:0?10
f:1000?2.5
(&/~f<0;&/f<2.5;4:f)
4:-3?2.5
#-3?2.5
#1000000?3
---
1000 1 6 -1
0
!0
-1
1 1 -2
-2
3
1000000

### deals give distinct values from the whole range
d:-10?10
&/1=+/(!10)=/:d
d:-50?100000
&/1=+/d=/:d
(&/~d<0;&/d<100000)
d:-1000?1000
&/1=+/d=/:d
d:-90?100
&/1=+/d=/:d
#-0?5
---
1
1
1 1
1
1
0

### draws and deals of items of a list
#2?"abc"
&/3>"abc"?/:2?"abc"
x:-3?"abc"
(#x;&/1=+/"abc"=/:x)
3?""
4:3?!0
x:-4?(1;`a;"b";2.5)
&/1=+/(!4)=/:(1;`a;"b";2.5)?/:x
---
2
1
3 1
"   "
-1
1

### draw errors
\e 0
-11?10
-1?0
3?-5
3?`a
3?"a"
1.5?10
(1 2)?10
---
length error
length error
domain error
int error
int error
domain error
2

### _draw shapes the draws, and deals with a negative bound
^2 3 _draw 0
4:2 3 _draw 0
x:2 3 _draw 5
(&/~,/x<0;&/,/x<5)
d:4 _draw -4
&/1=+/(!4)=/:d
x:2 3 _draw -6
&/1=+/(!6)=/:,/x
2 0 _draw 5
0 _draw 5
#(!0) _draw 10
---
2 3
0
1 1
1
1
(!0;!0)
!0
1

### _draw errors
\e 0
5 _draw -4
-1 _draw 5
2 -1 _draw 5
2.0 _draw 5
3 _draw 2.5
3 _draw 1 2
---
length error
int error
int error
int error
int error
int error

### _rand gives a value between its bounds, in either order
x:1 _rand 6
(x>0)&x<7
x:6 _rand 1
(x>0)&x<7
3 _rand 3
-2 _rand -2
\e 0
1 _rand 2.0
`a _rand 1
---
1
1
3
-2
type error
type error
