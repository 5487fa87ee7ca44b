# Grading with < and >: every type, stability in both directions on each algorithm's path,
# ties, empties, nulls and infinities, symbols by their text, general lists by type then value.

### integers: small cases, ties, empties and one item
<3 1 2
>3 1 2
<1 1 1
>1 1 1
<3 1 3 1 2
>3 1 3 1 2
<!0
<,7
>,7
---
1 2 0
0 2 1
0 1 2
0 1 2
1 3 4 0 2
0 2 4 1 3
!0
,0
,0

### integer nulls sort first and infinities at the ends
<-1 0N 5 -0I 0I
>-1 0N 5 -0I 0I
---
1 3 0 2 4
4 2 0 3 1

### floats grade exactly: NaN first, the two zeros tie
<0.5 0n -0i 0.0 -0.0 0i
>0.5 0n -0i 0.0 -0.0 0i
<1.0 1.0000000000000002 0.5
---
1 2 3 4 0 5
5 0 3 4 2 1
2 0 1

### stable on the counting, radix and merge paths, up and down
x:1000?10
(<x)~<(x*1000)+!1000
(>x)~>(x*1000)-!1000
x:(1000?1000)*1000000
(<x)~<x+!1000
(>x)~>x-!1000
x:(100?5)*1000000000
(<x)~<x+!100
(>x)~>x-!100
x:0.5*1000?10
(<x)~<x+0.0001*!1000
(>x)~>x-0.0001*!1000
---
1
1
1
1
1
1
1
1

### long vectors come out ordered
y:x@<x:100000?1000000000
&/~(1_ y)<-1_ y
y:x@>x:100000?1.0
&/~(1_ y)>-1_ y
y:x@<x:(100000?1000000000)-500000000
&/~(1_ y)<-1_ y
---
1
1
1

### characters by unsigned byte
<"cab"
>"cab"
<""
<"a",(_ci 200),"b"
---
1 2 0
0 2 1
!0
0 2 1

### symbols by their text, few of them or many
<`b`a`c`a
>`b`a`c`a
<0#`
<`b`ab`a`
x:1000?`c`a`b`ab
(<x)~<$x
(>x)~>$x
---
1 3 0 2
2 0 1 3
!0
3 2 1 0
1
1

### grading symbols leaves their hashes intact
h:_hash `a`b`c
<`c`b`a
=`c`b`c
(`a`b`c;h)?`c
---
2 1 0
(0 2
 ,1)
2

### short strings: bytes in order, a prefix first, ties kept
<("b";"a";"ab")
>("b";"a";"ab")
<("b";"a";"b";"a")
<("abcdefghij";"abc";"abd";"ab")
>("abcdefghij";"abc";"abd";"ab")
---
1 2 0
0 2 1
1 3 0 2
3 1 0 2
2 0 1 3

### general lists: by type code, then shorter first, then item by item
<(1;2.0;0)
<(1 2 3;4 5)
<(2;1;3)
<(`b;`a;1;"x";2.5;,1)
<((1;"b");(1;"a");(0;"z"))
<(1.0000000000000002;`a;1.0)
<("abcdefghij";"a";"abcdefghij";"a")
>("abcdefghij";"a";"abcdefghij";"a")
<()
---
2 0 1
1 0
1 0 2
5 2 4 3 1 0
2 1 0
0 2 1
0 2 1 3
1 3 0 2
!0

### atoms and dictionaries cannot be graded
\e 0
<5
>`a
<.((`a;1);(`b;2))
<_n
>"x"
---
rank error
rank error
rank error
rank error
rank error
