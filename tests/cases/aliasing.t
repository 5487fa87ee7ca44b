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

### arithmetic on an intermediate result never changes a value held elsewhere
a:1.5 2.5 3.5
l:(1.5 2.5;4 5)
h:{a}
g:{[v;y] (v+0)+y}[10 20]
d:.((`k;1.5 2.5);(`j;7 8))
{b:a+1; b}[]
{(h[]+1)*2}[]
{((*l)+0)+1}[]
{(l[1]+0)*3}[]
{((d`k)*2)+1}[]
g 1
g 1
{t:a+1; (t+t)+t}[]
{t:a*1; u:t; (t+1)+u}[]
((*l)+0)+1
(a+1)+a
(a;l;d`k;d`j)
---
2.5 3.5 4.5
5 7 9.0
2.5 3.5
12 15
4 6.0
11 21
11 21
7.5 10.5 13.5
4 6 8.0
2.5 3.5
4 6 8.0
(1.5 2.5 3.5
 (1.5 2.5
  4 5)
 1.5 2.5
 7 8)
