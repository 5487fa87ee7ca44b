# Names and the global tree: dotted and absolute names, creation on assignment, validity.

### assignment through a path creates every missing dictionary
.a.b.c:1
.a.b.c
.a.b
---
1
.,(`c;1;)

### a relative name lives in the current directory .w
v:3
.w.v
---
3

### a path through a value that is not a dictionary fails
\e 0
k:5
k.b:1
---
type error

### names starting with an underscore are reserved
\e 0
_x:1
_abc
---
reserved error
reserved error

### an undefined name at the top level is a value error with a caret
\e 0
nothere
nothere:1
nothere
---
value error
nothere
^
1

### a name assigned later in the same statement is created
y:y
y
---

### the reserved niladic names
_n
_v
4:_d
4:_h
4:_t
4:_T
4:_a
---
"0.0.8"
-3
4
1
2
0
