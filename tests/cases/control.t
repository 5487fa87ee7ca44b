# Control forms: the conditional, if, while and do; conditions must be integers.

### the conditional takes the first true branch, else the last part
:[0;10;1;20;30]
:[0;10;0;20;30]
:[1;`a]
---
20
30
`a

### a conditional without an else part and no true branch is nil
:[0;10]
:[0;10;0;20]
---

### a condition is an integer atom or a one-element integer vector
\e 0
:[,1;3;4]
:[1.5;2;3]
:["a";2;3]
:[();3;4]
:[1 2;3;4]
---
3
type error
type error
type error
type error

### if runs its body once when the condition is not zero
if[1;a:5]
a
if[0;a:6]
a
---
5
5

### do runs its body a counted number of times, none for zero or less
c:0
do[3;c:c,1]
c
do[-1;c:7]
do[0;c:8]
c
---
0 1 1 1
0 1 1 1

### while repeats until the condition is zero
c:!0
n:1
while[:[n;1;0];c:c,n;n:0]
c
while[0;c:9]
c
---
,1
,1

### control forms yield nil
do[1;7]
if[1;7]
while[0;7]
---

### a return inside a function stops it
f:{:x;7}
f 3
g:{a:x;:a;8}
g 4
h:{if[x;:`yes];`no}
h 1
h 0
---
3
4
`yes
`no
