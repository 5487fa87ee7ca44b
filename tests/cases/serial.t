# _bd turns a value into bytes (a 16-byte message header, then the value) and _db turns such
# bytes back into the value; malformed bytes give errors, never a partial value.

### the byte layout: header, type, count or value, data, names with their NULs
_ic _bd 1
_ic _bd "ab"
_ic 16_ _bd 1.5
_ic 16_ _bd "x"
_ic 16_ _bd `abcdefghij
_ic 16_ _bd `a`bc
_ic 16_ _bd (1;`a)
_ic 16_ _bd ()
_ic 16_ _bd _n
(#_bd `abc;#_bd `abcdefg;#_bd `abcdefgh)
---
1 0 0 0 0 0 0 0 16 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0
1 0 0 0 0 0 0 0 19 0 0 0 0 0 0 0 253 255 255 255 255 255 255 255 2 0 0 0 0 0 0 0 97 98 0
2 0 0 0 0 0 0 0 0 0 0 0 0 0 248 63
3 0 0 0 0 0 0 0 120 0 0 0 0 0 0 0
4 0 0 0 0 0 0 0 97 98 99 100 101 102 103 104 105 106 0
252 255 255 255 255 255 255 255 2 0 0 0 0 0 0 0 97 0 98 99 0
0 0 0 0 0 0 0 0 2 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 4 0 0 0 0 0 0 0 97 0 0 0 0 0 0 0
0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
6 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
32 32 33

### round trips of every type, empties, specials and nesting
rt:{(_db _bd x)~x}
rt' (0;-7;0N;0I;-0I;2.5;0n;0i;-0i;"a";`;`abc;`$"a long symbol name";_n)
rt' (!0;0#0.0;"";0#`;();1 2 3;0N 0I -0I;1.5 0n -0i;"a\000b";`a``bcdefghijk)
rt' ((1;"ab";`c);(();,();(1 2;(`a;"b";,3.5)));,_n;(_n;1))
d:.((`a;1);(`b;"x");(`c;.((`d;2 3);(`e;`f))))
rt d
rt[.()]
rt (d;d)
4: _db _bd d
(_db _bd d)[`c;`d]
x:1
do[2000;x:,x]
rt x
---
1 1 1 1 1 1 1 1 1 1 1 1 1 1
1 1 1 1 1 1 1 1 1 1
1 1 1 1
1
1
1
5
2 3
1

### the assignment verb goes through; other functions do not
y:_db _bd (`a;();:;1)
(4: y[2];y[0];y[3])
.[`z;();y[2];42]
z
\e 0
_bd {x+1}
_bd (1;{x})
_bd (+)
---
(7;`a;1)
`z
42
syntax error
syntax error
syntax error

### bytes from a machine of the other byte order
_db _ci 0 0 0 0 0 0 0 0, 0 0 0 0 0 0 0 16, 0 0 0 0 0 0 0 1, 0 0 0 0 0 0 1 5
_db _ci 0 0 0 0 0 0 0 0, 0 0 0 0 0 0 0 32, 255 255 255 255 255 255 255 255, 0 0 0 0 0 0 0 2, 0 0 0 0 0 0 0 7, 255 255 255 255 255 255 255 255
_db _ci 0 0 0 0 0 0 0 0, 0 0 0 0 0 0 0 16, 0 0 0 0 0 0 0 2, 63 248 0 0 0 0 0 0
---
261
7 -1
1.5

### malformed bytes: wrong argument, size mismatch, cut bodies, bad types and counts
\e 0
_db 1
_db `abc
_db 15#_bd 1
_db (_bd 1),"x"
_db (-1_ _bd 1)
cut:{b:_bd y; c:x#b; c[8]:_ci x-16; _db c}
cut[31;1]
cut[40;1 2 3]
cut[35;`abcdefghijk]
cut[18;"ab"]
cut[40;(1;2 3)]
cut[16;1]
bad:{b:_bd 1; b[16+!8]:_ci x; _db b}
bad 9 0 0 0 0 0 0 0
bad 251 255 255 255 255 255 255 255
count:{b:_bd 1 2; b[24+!8]:_ci x; _db b}
count 255 255 255 255 255 255 255 255
count 3 0 0 0 0 0 0 0
count 0 0 0 0 0 0 0 16
notentry:_ci 1 0 0 0 0 0 0 0 32 0 0 0 0 0 0 0, 5 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0, 1 0 0 0 0 0 0 0 7 0 0 0 0 0 0 0
_db notentry
---
type error
type error
length error
length error
length error
nonce error
nonce error
nonce error
nonce error
nonce error
nonce error
nonce error
nonce error
nonce error
nonce error
nonce error
nonce error

### every cut and every flipped byte of a mixed value gives an error or a value, never a crash
b:_bd (1;2.5;"a";`b;"abc";`a`bcdefghijkl;1 2 3;();(1;(2;"x"));.((`a;1);(`b;"x")))
cut:{c:x#b; c[8+!8]:_ci |_vs[8#256] x-16; r:@[_db;c;:]; :[r 0;r 1;`value]}
?cut' 16+!(#b)-16
flip:{c:b; c[x]:_ci 255-_ic c[x]; r:@[_db;c;:]; :[r 0;r 1;`value]}
?flip' 16+!(#b)-16
---
,"nonce"
("nonce"
 `value)
