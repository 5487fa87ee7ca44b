# A value held by several holders while one of them changes it: the others keep what they saw.
# The wider table of holders runs in tests/unit/aliasing_test.cpp, which also checks memory.

### a value sent over a connection is the value as it was when sent
p:. *`4:"$W_NET_PEER"
h:{3:x}(`localhost;p)
v:(1 2;"ab")
w:v
r:h 4:v
v[0;0]:9
v[1],:"c"
v,:,,"d"
((_db r)~(1 2;"ab"); w~(1 2;"ab"))
3:h
---
"abc"
(9 2
 "abc"
 ,"d")
1 1
