# Binary data files: 1: writes and maps, 2: copies, 5: and 3: append; raw vectors and binary
# records. Fixtures data_*.bin and data_*.l are read; cases write only data_out_<case>.l.

### a vector written, mapped and copied back, under either spelling of the name
"data_out_v" 1: 1 2 3
#6: "data_out_v.l"
1: "data_out_v"
2: "data_out_v"
1: "data_out_v.l"
2: `data_out_v
4: "data_out_v" 1: "abc"
1: `data_out_v
#6: "data_out_v.l"
---
56
1 2 3
1 2 3
1 2 3
1 2 3
6
"abc"
36

### every type and nesting round-trips through both loaders
rt:{"data_out_rt" 1: x; ((1: "data_out_rt")~x;(2: "data_out_rt")~x)}
rt' (5;2.5;"c";`sym;`$"a longer symbol";_n)
rt' (!0;0#0.0;"";0#`;();0N 0I -0I;1.5 0n -0i;`a``bcdefghijk)
rt' ((1;"ab";`c);(();,();(1 2;(`a;"b";,3.5))))
rt[.((`a;1);(`b;"x");(`c;.((`d;2 3);(`e;`f))))]
rt (`a;();:;1)
---
(1 1
 1 1
 1 1
 1 1
 1 1
 1 1)
(1 1
 1 1
 1 1
 1 1
 1 1
 1 1
 1 1
 1 1)
(1 1
 1 1)
1 1
1 1

### loaded values are private: changes never reach the file, a rewrite never reaches them
"data_out_p" 1: ("abc";1 2 3;2.5 3.5)
y:1: "data_out_p"
y[1;0]:99
y[0]:"xyz"
y
2: "data_out_p"
v:1: "data_out_p"
"data_out_p" 1: 7 8 9
v
1: "data_out_p"
w:1: "data_out_p"
w,:10 11
w,:!300;
(#w;w[0 1 2 3 4 5 304])
w:0
v:0
2: "data_out_p"
---
("xyz"
 99 2 3
 2.5 3.5)
("abc"
 1 2 3
 2.5 3.5)
("abc"
 1 2 3
 2.5 3.5)
7 8 9
7 8 9 10 11
(305
 7 8 9 10 11 0 299)
7 8 9

### a vector inside a list that starts on a page boundary is mapped too
s:4031#"x"
"data_out_page" 1: (s;1 2 3;"end")
y:1: "data_out_page"
(y[0]~s;y[1];y[2])
y[1],:4 5
y[1]
y:0
(2: "data_out_page")[1]
---
(1
 1 2 3
 "end")
1 2 3 4 5
1 2 3 4 5
1 2 3

### appending: vectors, strings, symbols, lists and dictionaries; 3: does not flush
"data_out_a" 1: 1 2 3
"data_out_a" 5: 4 5
(2: "data_out_a";#6: "data_out_a.l")
"data_out_a.l" 3: 6 7
1: "data_out_a"
`data_out_a 5: !0
"data_out_a" 1: "ab"
"data_out_a" 5: "cd"
(1: "data_out_a";#6: "data_out_a.l")
"data_out_a" 1: `a`b
"data_out_a" 5: `cdefghijkl`m
2: "data_out_a"
"data_out_a" 1: (1;"x")
"data_out_a" 5: (`y;2.5 3)
2: "data_out_a"
"data_out_a" 1: .,(`a;1)
"data_out_a" 5: .,(`b;2)
(2: "data_out_a")[`b]
---
5
(1 2 3 4 5
 72)
7
1 2 3 4 5 6 7
7
4
("abcd"
 37)
4
`a `b `cdefghijkl `m
4
(1
 "x"
 `y
 2.5 3.0)
2
2

### appending to a missing file creates it
"data_out_new" 1: 0
x:`4: "rm -f data_out_new.l"
"data_out_new" 5: 1 2
2: "data_out_new"
"data_out_new" 5: ,3
---
2
1 2
3

### appends that fail leave the file as it was
\e 0
"data_out_f" 1: 1 2 3
"data_out_f" 5: 1.5
"data_out_f" 5: 4
"data_out_f" 5: (1;{x})
"data_out_f" 1: (1;"a")
"data_out_f" 5: ,(2;{x})
(2: "data_out_f";#6: "data_out_f.l")
5 5: 1 2
"data_short" 5: 1 2
"data_badtag" 5: 1 2
"data_hugecount" 5: "de"
"data_hugeint" 5: 1 2
6: "data_hugecount.l"
---
type error
type error
type error
syntax error
data_out_f.l: cannot write the function {x}
((1;"a")
 96)
type error
nonce error
data_short.l: too short for a data file (10 bytes)
nonce error
data_badtag.l: not a data file
nonce error
data_hugecount.l: cut short: 36 bytes, too few for the 9223372036854775792 items counted at byte 0
nonce error
data_hugeint.l: cut short: 40 bytes, too few for the 4611686018427387904 items counted at byte 0
"\375\377\377\377\377\377\377\377\001\000\000\000\000\000\000\000\375\377\377\377\377\377\377\377\360\377\377\377\377\377\377\177abc\000"

### a header count below the stored items: bytes past it are a killed append's, written over; above them: the file is cut short
\e 0
count:{[f;n] b:6:f; b[24]:_ci n; f 6: b}
"data_out_h" 1: 1 2 3
count["data_out_h.l";2]
"data_out_h" 5: ,9
(2: "data_out_h";#6: "data_out_h.l")
"data_out_h" 1: "abc"
count["data_out_h.l";2]
"data_out_h" 5: ,"z"
(2: "data_out_h";#6: "data_out_h.l")
"data_out_h" 1: `a`bb`c
count["data_out_h.l";2]
"data_out_h" 5: ,`d
(2: "data_out_h";#6: "data_out_h.l")
"data_out_h" 1: (1;"xy";`z)
count["data_out_h.l";2]
"data_out_h" 5: (2.5;`w)
(2: "data_out_h";#6: "data_out_h.l")
"data_out_h" 1: 1 2 3
count["data_out_h.l";4]
"data_out_h" 5: ,9
1: "data_out_h"
#6: "data_out_h.l"
"data_out_h" 1: (1;"xy")
count["data_out_h.l";3]
"data_out_h" 5: (2.5;`w)
#6: "data_out_h.l"
---
3
(1 2 9
 56)
3
("abz"
 36)
3
(`a `bb `d
 39)
4
((1
  "xy"
  2.5
  `w)
 163)
nonce error
data_out_h.l: cut short: 56 bytes, too few for the 4 items counted at byte 0
nonce error
data_out_h.l: cut short: 56 bytes, too few for the 4 items counted at byte 0
56
nonce error
data_out_h.l: cut short: 99 bytes, too few for the items its headers count
99

### a failed write keeps the old file
\e 0
"data_out_w" 1: 1 2 3
"data_out_w" 1: (1;{x})
"data_out_w" 1: (+)
2: "data_out_w"
---
syntax error
data_out_w.l: cannot write the function {x}
syntax error
data_out_w.l: cannot write the function +
1 2 3

### raw vectors: characters, doubles, integers; only whole elements are read
"c" 1: `data_raw3.bin
"c" 1: "data_raw12.bin"
"i" 1: `data_raw12.bin
#"d" 1: `data_raw12.bin
#"i" 1: `data_raw3.bin
"i" 1: `data_raw20.bin
"d" 1: `data_raw20.bin
#"c" 1: `data_raw20.bin
---
"abc"
"\001\000\000\000\000\000\000\000\002\000\000\000"
,1
1
0
7 -1
3.45846e-323 0n
20

### binary records: letters and widths, a byte range, skipped fields, a partial record
("ic";4 1) 1: `data_rec.bin
("ic";4 1) 1: (`data_rec.bin;5;5)
("ic";4 1) 1: ("data_rec.bin";5.9;100)
("i c";4 1 1) 1: `data_rec.bin
("bsC";1 2 2) 1: `data_rec.bin
("j";,8) 1: `data_rec.bin
("S";,2) 1: `data_raw3.bin
("ff";4 4) 1: `data_raw12.bin
("d";,8) 1: `data_raw12.bin
---
(7 -2
 "xy")
(,-2
 ,"y")
(,-2
 ,"y")
(,7
 ,"\376")
(7 -2
 0 -1
 ("\000x"
  "\377y"))
,,-1683627180025
,,`ab
(,1.401298e-45
 ,0.0)
,,4.940656e-324

### record errors
\e 0
("ic";4) 1: `data_rec.bin
("";!0) 1: `data_rec.bin
("ic";3 1) 1: `data_rec.bin
("iC";4 0) 1: `data_rec.bin
("qc";4 1) 1: `data_rec.bin
("mc";9 1) 1: `data_rec.bin
(1 2;4 1) 1: `data_rec.bin
("ic";4.0 1.0) 1: `data_rec.bin
("ic";4 1;0) 1: `data_rec.bin
("ic";4 1) 1: (`data_rec.bin;1)
("ic";4 1) 1: (`data_rec.bin;1;`a)
("ic";4 1) 1: 5
("ic";4 1) 1: `data_nosuch.bin
---
length error
length error
length error
length error
type error
type error
type error
type error
domain error
length error
type error
type error
domain error
data_nosuch.bin: No such file or directory

### operand and file errors
\e 0
1: 5
2: 1 2
1: "data_nosuch"
2: `data_nosuch
1: "data_short"
2: "data_short.l"
1: "data_badtag"
2: "data_badcount"
1: "data_hugecount"
2: "data_hugeint"
"x" 1: `data_raw3.bin
"c" 1: 5
"c" 1: `data_nosuch.bin
5 1: 1 2
---
type error
type error
domain error
data_nosuch.l: No such file or directory
domain error
data_nosuch.l: No such file or directory
nonce error
data_short.l: too short for a data file (10 bytes)
nonce error
data_short.l: too short for a data file (10 bytes)
nonce error
data_badtag.l: not a data file
nonce error
data_badcount.l: cut short: 32 bytes, too few for the 1000 items counted at byte 0
nonce error
data_hugecount.l: cut short: 36 bytes, too few for the 9223372036854775792 items counted at byte 0
nonce error
data_hugeint.l: cut short: 40 bytes, too few for the 4611686018427387904 items counted at byte 0
nonce error
type error
domain error
data_nosuch.bin: No such file or directory
type error

### a loaded value keeps its content whatever replaces its file: 1:, 0: and 6: write anew
"data_out_keep" 1: !2000
a:1: "data_out_keep"
"data_out_keep" 1: 1 2 3
b:1: "data_out_keep"
"data_out_keep.l" 0: ("ab";"cd")
0:"data_out_keep.l"
"data_out_keep.l" 6: "z"
(+/a;#a;b;6:"data_out_keep.l")
a[1999]:-1
a[1998 1999]
---
("ab"
 "cd")
(1999000
 2000
 1 2 3
 ,"z")
1998 -1

### a file cut short under a loaded value is a file error at every later use, and the session goes on
\e 0
"data_out_cut" 1: !100000
a:1: "data_out_cut"
r:`4: "truncate -s 100 data_out_cut.l"
+/a
a[99999]
+/a
b:a
b[50000]
#a
a:b:0
1+1
---
file error
file error
file error
file error
100000
2

