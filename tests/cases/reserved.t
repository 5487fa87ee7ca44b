# The reserved functions on vectors: radix decomposition and composition, integers and
# characters, binary search, and the deletion and membership functions defined by text.

### one base: digits of the magnitude, each with the sign of the value
2 _vs 5
2 _vs -5
10 _vs 1234
16 _vsx 255
2 _vs 0
2 _vsx 0
---
1 0 1
-1 0 -1
1 2 3 4
15 15
!0
,0

### mixed radices: one digit per radix, negative values wrapped, a leading 0 unbounded
24 60 60 _vsx 3723
24 60 60 _vsx -1
24 60 60 _vs 90061
0 24 60 60 _vs 90061
0 10 _vs 1234
0 24 _vs 5
0 24 _vs -5
(!0) _vs 7
---
1 2 3
23 59 59
1 1 1
1 1 1 1
123 4
0 5
-1 -5
!0

### a vector of values gives a list of digit vectors; a general list keeps its items
2 _vs 5 6
10 10 _vs 12 34
2 _vs (1;2 3)
2 _vs !0
---
(1 0 1
 1 1 0)
(1 2
 3 4)
(,1
 (1 0
  1 1))
()

### radix errors
\e 0
1 _vs 5
0 _vsx 5
24 0 _vs 5
0 24 _vsx 5
-1 2 _vs 5
2 _vs 1.5
2 _vs "a"
2.0 _vs 5
`a _vsx 5
2 _vs (1;`a)
2 _vs _n
---
domain error
domain error
domain error
domain error
domain error
type error
type error
type error
type error
type error
type error

### composition folds digits back
10 _sv 1 2 3
24 60 60 _sv 1 2 3
2 _sv 1 0 1
100 _sv 24 60 60 _vsx 3723
10 _sv !0
---
123
3723
5
10203
0

### integers to characters by their low byte, and characters back to 0-255
_ci 65 -191 321
_ci 97
_ic "AZ"
_ic _ci 200
_ic _ci 255 256
_ci (65;66 67)
_ic ("a";"bc")
4: _ci !0
4: _ic ""
---
"AAA"
"a"
65 90
200
255 0
("A"
 "BC")
(97
 98 99)
-3
-1

### byte conversions refuse other types, inside lists too
\e 0
_ci 1.5
_ci "a"
_ic 65
_ic `a
_ci (1;2.5)
_ic ("a";1)
---
type error
type error
type error
type error
type error
type error

### binary search: the number of items below the value
1 3 5 7 _bin 4
1 3 5 7 _bin 8
1 3 5 7 _bin 0
1 3 5 7 _bin 7
1 2 2 3 _bin 2
2 2 2 2 2 _bin 2
(!0) _bin 3
(,5) _bin 5
(!1000000) _bin 765432
---
2
4
0
3
1
0
0
0
765432

### the search compares integers and floats tolerantly and other types by the total order
1 2 3 _bin 2.0
1.0 2 3 _bin 2
1.0 2 3 _bin 2.5
`a`c`e _bin `d
"ace" _bin "d"
"aab" _bin "a"
("ab";"b";"c") _bin "b"
(1;2.5;3) _bin 2
1 2 3 _bin `a
---
1
1
2
2
2
0
1
1
3

### the search wants a list
\e 0
5 _bin 1
`a _bin `a
_n _bin 1
---
rank error
rank error
rank error

### each value searched for
1 3 5 7 _binl 4 8 0
1 3 5 7 _binl ,1
---
2 4 0
,0

### deleting values and indices
1 2 3 4 _dvl 2 4
"abcd" _dvl "bd"
1 2 3 2 _dv 2
(1;`a;"x") _dv `a
10 20 30 40 _di 1 3
10 20 30 _di 0
---
1 3
"ac"
1 3
(1;"x")
10 30
20 30

### deleting keys from a dictionary
d:.((`a;1);(`b;2);(`c;3))
!d _di `b
!d _di `a`c
d[`c]
---
`a `c
,`b
3

### deleting an index outside the list fails
\e 0
1 2 3 _di 5
---
index error

### membership
2 _in 1 2 3
5 _in 1 2 3
2 _in 2
2 _in 3
0n _in 1 2 0n
0n _in 1 2.0
1.0 _in 1 2.0
"b" _in "abc"
1 2 5 _lin 1 2 3
`a`z _lin `a`b
---
1
0
1
0
1
0
1
1
1 1 0
1 0

### the items of x not in y; a number stands for its range
1 2 3 _hat 2
5 _hat 1 3
5 _hat 4
"abc" _hat "b"
---
1 3
0 2 4
0 1 2 3
"ac"

### the same compiled definition serves every call
a:1 2 3 4 5 _dvl ,2
b:1 2 3 4 5 _dvl 3 4
(a;b)
---
(1 3 4 5
 1 2 5)

### _lin of two vectors finds every item at once, with the answers of _in item by item
"abcz" _lin "bz"
1 2.0 0n _lin 0n 2
1 2.0 0n _lin 1 2.0
1 2 _lin 1 2.0
1 2 _lin "ab"
"abc" _lin ""
4:"" _lin "ab"
(1;"a") _lin 1
1 2 _lin 1
0n _lin 1 2.0
---
0 1 0 1
0 1 1
1 1 0
1 1
0 0
0 0 0
0
1 0
1 0
0
