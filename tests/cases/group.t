# Unique (monadic ?), group (monadic =) and hash indexes: each type, first-occurrence order,
# exact equality for numbers, dictionaries never equal, lookups through an index, errors.

### unique keeps first occurrences in order
?3 1 3 2 1
?"abracadabra"
?`b`a`b
?0 1 0 2
?1.5 2.5 1.5 0n 0n
?0I 0N 0I -0I 0N
?x:1000000?0
#?1000000?1000
---
3 1 2
"abrcd"
`b `a
0 1 2
1.5 2.5 0n
0I 0N -0I
,0
1000

### unique of empties keeps the type
?!0
?""
?0#`
4:?0#0.0
?()
---
!0
""
0#`
-2
()

### numbers are equal only bit for bit
?0.0 -0.0
?(0.0;-0.0;`a)
#?1.0 1.0000000000000002
---
0 -0.0
(0.0;-0.0;`a)
2

### unique of general lists compares deeply, by type too
?(1;"a";1)
?((1;2);(1;2);(1;,2))
?(();();!0)
?(`a;`a`b;`a;,`a)
---
(1;"a")
(1 2
 (1
  ,2))
(();!0)
(`a
 `a `b
 ,`a)

### dictionaries are never equal, even to themselves
d:.((`a;1);(`b;2))
#?(d;d;1;1)
#=(d;d)
---
3
2

### group lists the indices of each distinct item
=3 1 3 2 1
="abca"
=`x`y`x
=0.0 -0.0 0.0
=(1;"a";1;`b;"a")
=0 0 0
=,5
=()
---
(0 2
 1 4
 ,3)
(0 3
 ,1
 ,2)
(0 2
 ,1)
(0 2
 ,1)
(0 2
 1 4
 ,3)
,0 1 2
,,0
()

### large groups match unique and cover every index
x:100000?1000
g:=x
(#g)~#?x
(x@*:'g)~?x
(+/#:'g)~#x
y:$x
(#=y)~#?y
---
1
1
1
1

### a hash index has a slot for each of twice the items, or one per byte
4:_hash 10 20 30
#_hash 10 20 30
#_hash !5
#_hash !0
#_hash "abc"
#_hash `a`b
---
-5
8
16
1
256
4

### lookups through a hash index find the first occurrence
x:10 20 30 20
(x;_hash x)?20
(x;_hash x)?40
(x;_hash x)?20.0
y:1.5 0n 2.5
(y;_hash y)?0n
s:`b`a`b
(s;_hash s)?`b
(s;_hash s)?`c
c:"hello"
(c;_hash c)?"l"
(c;_hash c)?"z"
l:(1;"ab";`c;"ab")
(l;_hash l)?"ab"
(l;_hash l)?`c
(l;_hash l)?2
---
1
4
4
1
0
3
2
5
1
2
4

### atoms cannot be made unique, grouped or hashed
\e 0
?5
=5
_hash 5
=`a
?.((`a;1))
---
rank error
rank error
rank error
rank error
rank error
