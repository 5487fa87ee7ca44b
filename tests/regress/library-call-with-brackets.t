# A library function called with brackets answers as it does when applied by juxtaposition;
# those defined as a bare derived verb used to give a projection for f[x].

### one argument in brackets is the argument, for every one-argument function
(sum[1 2 3]; product[1 2 3 4]; flatten[(1;(2;(3;4)))]; dupl[1 2])
(upper["abc"]; lower["ABC"]; upper["a"])
x:sum[1 2 3]
x+1
(sum[1 2 3]~sum 1 2 3; toint["12"]~toint "12"; len[1 2]~len 1 2; reverse[1 2]~reverse 1 2; am[2 4]~am 2 4; isprime[7]~isprime 7; floor[2.5]~floor 2.5; not[0]~not 0; last[1 2]~last 1 2; chr[65]~chr 65; ord["a"]~ord "a")
---
(6
 24
 1 2 3 4
 1 1 2 2)
("ABC"
 "abc"
 "A")
7
1 1 1 1 1 1 1 1 1 1 1

### two arguments in brackets, and the fold over a list of lists
(equals[1;1]; contains[2;1 2]; repl[1 2;2]; cat["a";"b"]; range[5;2]; gcd[12;18])
sum[(1 2;3 4)]
sum'(1 2;3 4)
---
(1
 1
 1 1 2 2
 "ab"
 5 4 3 2
 6)
4 6
3 7
