# Native functions loaded with 2: from the small library tests/native/pick.cpp, whose path
# ctest passes in W_NATIVE_LIB.

### functions of valence 1, 2 and 7 called directly and through adverbs
lib:_getenv "W_NATIVE_LIB"
same:lib 2: (`wx_same;1)
pick:lib 2: ("wx_pick";2)
last:lib 2: (`wx_last;7)
4: same
same "abc"
same[`x`y]
pick[1;2.5]
pick[0;2.5]
1 0 2 pick' 7 8 9
same' (1;`a;"b")
last[1;2;3;4;5;6;"seventh"]
---
7
"abc"
`x `y
2.5
0
7 0 9
(1;`a;"b")
"seventh"

### operand, valence, library and symbol errors
\e 0
lib:_getenv "W_NATIVE_LIB"
lib 2: (`wx_same;8)
lib 2: (`wx_same;-1)
lib 2: `wx_same
lib 2: (`wx_same;1.5)
lib 2: (1;1)
1 2: (`wx_same;1)
lib 2: (`nosuch;1)
"nosuch_lib.so" 2: (`wx_same;1)
---
valence error
valence error
type error
type error
type error
type error
domain error
error loading nosuch_lib.so
err=nosuch_lib.so: cannot open shared object file: No such file or directory
domain error

### a native function can be projected, copied and released
lib:_getenv "W_NATIVE_LIB"
pick:lib 2: ("wx_pick";2)
p:pick[1]
p 2.5
q:pick[;3]
q 0
pick:0
p 9
---
2.5
0
9
