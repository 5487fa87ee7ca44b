# Shape and restructuring verbs: count, take, reshape, drop, cut, rotate, dictionary
# building, flip, first, reverse, where, shape, enlist, join and enumerate.

### count of atoms, vectors, lists and dictionaries
#5
#`a
#1 2 3
#"abc"
#""
#()
#(1;"a";`b)
#`a`b!(1;"x")
---
1
1
3
3
0
0
3
1

### take: cyclic from the front and the back, every vector type
3#1 2
-3#1 2
-7#1 2 3
0#1 2
5#"abc"
-5#"abc"
4#1.5 2.5
-1#`a`b`c
3#5
2#"x"
0#`a
---
1 2 1
2 1 2
3 1 2 3 1 2 3
!0
"abcab"
"bcabc"
1.5 2.5 1.5 2.5
,`c
5 5 5
"xx"
0#`

### take: an empty operand repeats the fill of its type
3#!0
2#""
2#0#0.0
2#0#`
2#()
---
0 0 0
"  "
0 0.0
` `
(;)

### take from a general list demotes uniform atoms and keeps the rest general
2#(1;2;"a")
3#(1;"a")
-1#(1;"a")
1#(1;"a")
(1#(1;"a"))[0]
2#(1 2;"ab")
---
1 2
(1;"a";1)
,"a"
,1
1
(1 2
 "ab")

### take repeats a dictionary or nil as one item
2#`a`b!(1;"x")
#3#`a`b!(1;"x")
---
(.((`a;1;)
   (`b;"x";))
 .((`a;1;)
   (`b;"x";)))
3

### reshape: dimensions, -1, cyclic items, zero dimensions
2 3#!4
-1 2#!6
3 -1#"abcdef"
4 3#"ab"
2 2#1.5
,3#7
2 0 3#!5
0 3#!5
2 2#()
2 2#(1;"a";`b)
2 2 2#!8
---
(0 1 2
 3 0 1)
(0 1
 2 3
 4 5)
("ab"
 "cd"
 "ef")
("aba"
 "bab"
 "aba"
 "bab")
(1.5 1.5
 1.5 1.5)
,7 7 7
(!0;!0)
!0
((;)
 (;))
((1;"a")
 (`b;1))
((0 1
  2 3)
 (4 5
  6 7))

### reshape with an empty left operand is first
(!0)#5
(!0)#1 2 3
""#"xyz"
()#1.5 2.5
---
5
1
"x"
1.5

### take and reshape errors
\e 0
50000001 1#1
2 -2#!4
1.5#1 2
"a"#1 2
`a#1 2
(1;2.5)#1 2
0N#1 2
---
limit error
limit error
int error
int error
int error
int error
wsfull error

### drop from the front and the back
2_1 2 3 4
-2_1 2 3 4
5_1 2
-5_"abc"
0_"abc"
1_"abc"
1_`a`b
-1_1.5 2.5
2_5
2_`a
2_`a`b!(1;"x")
---
3 4
1 2
!0
""
"abc"
"bc"
,`b
,1.5
5
`a
.((`a;1;)
  (`b;"x";))

### drop from a general list demotes what is left
1_(1;"a";2)
1_(1;"a";"b")
2_(1;"a";2)
3_(1;"a";2)
(-2_(1;"a";2))[0]
---
("a";2)
"ab"
,2
()
1

### negative take and drop at multiples of the count, lists and vectors alike
-3#(1;"a";`b)
-6#(1;"a";`b)
-4#(1;"a";`b)
-7#(1;"a";`b)
-6#1 2 3
-9#"abc"
-6#`a`b`c
-3_(1;"a";`b)
-6_(1;"a";`b)
-2_(1;"a";`b)
-3_1 2 3
-6_"abc"
---
(1;"a";`b)
(1;"a";`b;1;"a";`b)
(`b;1;"a";`b)
(`b;1;"a";`b;1;"a";`b)
1 2 3 1 2 3
"abcabcabc"
`a `b `c `a `b `c
()
()
,1
!0
""

### cut vectors at ascending positions
0 2_1 2 3 4
1 3_1 2 3 4
0 0 2_"abcd"
2 2_1.5 2.5 3.5
4_1 2 3 4
(!0)_1 2
1 2_`a`b`c
---
(1 2
 3 4)
(2 3
 ,4)
(""
 "ab"
 "cd")
(0#0.0
 ,3.5)
!0
()
(,`b
 ,`c)

### cut a general list: uniform pieces become vectors, empty pieces the empty list
0 1 3_(1;2;"a";"b";`c)
1 1_(1;"a")
0 2_(1 2;"ab";3)
---
(,1
 (2;"a")
 ("b";`c))
(()
 ,"a")
((1 2
  "ab")
 ,3)

### drop and cut errors
\e 0
2 1_1 2 3
-1 2_1 2 3
0 5_1 2 3
0 1_5
(!0)_5
1.5_1 2
""_1 2
(`a)_1 2
0N_1 2 3
---
domain error
domain error
length error
int error
int error
int error
int error
int error
wsfull error

### rotate left and right, vectors and general lists
1!1 2 3
-1!1 2 3
3!"abcde"
-3!"abcde"
7!(1;"a";`b)
0!1 2
4!1.5 2.5
5!!0
1!""
---
2 3 1
3 1 2
"deabc"
"cdeab"
("a";`b;1)
1 2
1.5 2.5
!0
""

### dictionary building from symbols and a general list
`a`b!(1;"x")
d:`a`b!(1;"x")
!d
#d
`a!,"xy"
`a`a!(1;2.5)
!`a!,"xy"
---
.((`a;1;)
  (`b;"x";))
`a `b
1
.,(`a
   "xy"
   )
.((`a;1;)
  (`a;2.5;))
,`a

### dyadic ! errors
\e 0
1!"a"
1!`a
1!`a`b!(1;"x")
`a`b!(1;"x";2)
`a!1 2
"a"!1 2
1 2!1 2
---
type error
type error
type error
int error
int error
int error
int error

### flip of rectangular lists, with atoms repeated
+(1 2;3 4)
+(1 2;5)
+(1 2;5 5)
+(1 2 3;4 5 6;7 8 9)
+("abc";"def")
+("ab";"c")
+(1.5 2.5;3 4.5)
+(`a`b;`c`d)
+(1 2;"ab")
+((1;"a");(2.5;`b))
+(!0;!0)
---
(1 3
 2 4)
(1 5
 2 5)
(1 5
 2 5)
(1 4 7
 2 5 8
 3 6 9)
("ad"
 "be"
 "cf")
("ac"
 "bc")
(1.5 3.0
 2.5 4.5)
(`a `c
 `b `d)
((1;"a")
 (2;"b"))
((1;2.5)
 ("a";`b))
()

### flip returns atoms, vectors and lists of atoms unchanged
+5
+1 2 3
+(1;"a")
+()
+`a`b!(1;"x")
---
5
1 2 3
(1;"a")
()
.((`a;1;)
  (`b;"x";))

### flip error
\e 0
+(1 2;3 4 5)
+("ab";1 2 3;4)
---
length error
length error

### first of vectors, lists and atoms; empties give the fill
*1 2 3
*"abc"
*`a`b
*2.5 3.5
*(1 2;3)
*5
*!0
*0#0.0
*""
*0#`
*()
#*()
---
1
"a"
`a
2.5
1 2
5
0
0.0
" "
`
1

### reverse
|1 2 3
|"abc"
|`a`b
|1.5 2.5
|(1;"a";`b)
|!0
|5
a:1 2 3
b:|a
a
b
---
3 2 1
"cba"
`b `a
2.5 1.5
(`b;"a";1)
!0
5
1 2 3
3 2 1

### where: each index repeated by its count
&1 0 2
&2 -1 1
&3
&0
&-2
&!0
&""
&()
---
0 2 2
0 0 2
0 0 0
!0
!0
!0
!0
!0

### where errors
\e 0
&1.0
&1 2.0
&"ab"
&`a
&,0I
&0I
---
int error
int error
int error
int error
int error
int error

### shape: the regular part along every level
^5
^`a
^1 2 3
^""
^()
^(1 2;3 4)
^(1 2;3)
^(1 2;3 4 5)
^((1 2;3 4);(5 6;7 8))
^((1 2;3 4);(5 6;7))
^((1 2;3 4);5 6)
^(();())
^(1;2;"a")
^("ab";"cd")
^`a`b!(1;"x")
---
!0
!0
,3
,0
,0
2 2
,2
,2
2 2 2
2 2
2 2
2 0
,3
2 2
!0

### enlist
,5
,"a"
,`a
,1.5
,1 2
,,1
,()
#,`a`b!(1;"x")
---
,5
,"a"
,`a
,1.5
,1 2
,,1
,()
1

### join: atoms and vectors of one kind make a vector, empties take the other's type
1,2
1 2,3 4
"ab","cd"
"a","b"
`a,`b`c
1.5,2.5
(!0),"ab"
"ab",!0
(),5
5,()
(),()
(!0),()
1,2.0
1 2,3.5
(1;"a"),2
1,"a"
(1 2;3),(4;5 6)
---
1 2
1 2 3 4
"abcd"
"ab"
`a `b `c
1.5 2.5
"ab"
"ab"
,5
,5
()
()
(1;2.0)
(1;2;3.5)
(1;"a";2)
(1;"a")
(1 2
 3
 4
 5 6)

### join of dictionaries makes a general list of them
#(`a!,"ab"),`b!,"cd"
#(`a!,"ab"),1 2
#(`a!,"ab"),()
---
2
3
1

### enumerate numbers and dictionaries
!3
!0
!2.7
!0.5
!`a`b!(1;"x")
!`a!,"xy"
---
0 1 2
!0
0 1
!0
`a `b
,`a

### enumerate dimensions: every index in row-major order
!2 2
!2 3
!,3
!2 0
!!0
#!3 4 5
---
(0 0
 0 1
 1 0
 1 1)
(0 0
 0 1
 0 2
 1 0
 1 1
 1 2)
(,0
 ,1
 ,2)
()
()
60

### enumerate errors
\e 0
!-1
!-2.5
!0n
!`a
!`a`b
!1.5 2.5
!(1;"a")
!2 -1
!4000000000 4000000000 4000000000
---
domain error
domain error
domain error
nyi error
domain error
domain error
domain error
int error
int error

### enumerate text lists a directory
!"listing"
!"listing/alpha.txt"
#!"no such directory here"
---
("alpha.txt"
 "beta.txt")
,"listing/alpha.txt"
0

### the listing text is one argument: shell syntax in it does nothing
!"listing;echo injected"
!"listing && ls"
!"$(echo listing)"
!"`echo listing`"
!"listing | cat"
!"listing' 'listing"
!"-la"
---
()
()
()
()
()
()
()

### reverse leaves a variable's value alone and reverses a temporary where it is
a:1 2 3
|a
a
|!5
b:"abc"
|b,"d"
b
---
3 2 1
1 2 3
4 3 2 1 0
"dcba"
"abc"
