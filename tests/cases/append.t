# Growing a value by joining to it: x,:y and x:x,y give what x,y gives, whether x grows where
# it stands or is copied, in loops and functions.

### the result takes the type join gives, case by case
a:b:!0
c:1 2
d:e:()
f:(1;"x")
g:"ab"
a,:1
b,:"x"
c,:()
d,:1
e,:,"ab"
f,:2 3
g,:"c"
g:g,"de"
(a;b;c;d;e;f;g)
(4: a; 4: b; 4: c; 4: d; 4: e; 4: f)
---
,1
,"x"
1 2
,1
,"ab"
(1;"x";2;3)
"abc"
(,1
 ,"x"
 1 2
 ,1
 ,"ab"
 (1;"x";2;3)
 "abcde")
-1 -3 -1 -1 0 0

### a vector grown in a loop, a function and a while loop
x:!0
i:0
do[1000; x,:i; i+:1]
(#x; +/x)
f:{r:!0; do[x; r:r,#r]; r}
(#f 500; +/f 500)
s:""
while[(#s)<5; s,:"ab"]
s
---
1000 499500
500 124750
"ababab"

### a statement ending in a verb still forms a derived verb
x:1 2
x:x,+
x
---
1 2,+

### a value of another type turns a vector into a list
x:1 2
x,:`a
x:x,"b"
x
---
(1;2;`a)
(1;2;`a;"b")

### an item of a list or a dictionary entry grown in a loop, another name holding it
l:(!0;1)
d:.((`a;"");(`b;1))
do[1000; l[0],:1; d[`a],:"x"]
m:l
e:d
do[1; l[0],:2; d[`a],:"y"]
(#l 0; #m 0; #d`a; #e`a; *|l 0; *|m 0)
(*|d`a; *|e`a)
---
1001 1000 1001 1000 2 1
"yx"

### a loop appending to a name that another shares, to an atom, or with a change of type
x:!0
y:x
i:0
do[3; x,:i; i+:1]
(x; y)
a:5
b:6
a,:b
c:1 2
d:1.5
c,:d
(a; c)
---
(0 1 2
 !0)
5 6
(1;2;1.5)
(5 6
 (1;2;1.5))

### a large vector and a large dictionary grown one item at a time
x:!0
i:0
do[3000000; x,:i; i+:1]
(#x; +/x; x 2999999)
d:.()
i:0
do[20000; d[`$$i]:i; i+:1]
(#!d; d`$"19999"; d`$"0")
---
3000000 4499998500000 2999999
20000 19999 0

### x:x,y with a plain y: shared, changing type, in a function
x:!0
y:x
i:0
do[3; x:x,i; i+:1]
s:`a
x:x,s
g:{r:!0; i:0; do[x; r:r,i; i+:1]; r}
(x; y; g 4)
---
((0;1;2;`a)
 !0
 0 1 2 3)

### x:x,y in a function: grown where it stands, shared, of other types, and failing
f:{a:1 2; a:a,3; a}; f[]
f:{a:1 2; b:a; a:a,3; (a;b)}; f[]
f:{a:"ab"; i:0; while[i<3; a:a,"c"; i+:1]; a}; f[]
f:{a:(); i:0; while[i<3; a:a,,(i;i); i+:1]; a}; f[]
f:{a:1 2; a:a,1.5; a}; f[]
f:{a:.,(`a;1); a:a,.,(`b;2); a}; f[]
f:{a:1 2; a:a,x+1; a}; f 5
---
1 2 3
(1 2 3
 1 2)
"abccc"
(0 0
 1 1
 2 2)
(1;2;1.5)
(.,(`a;1;)
 .,(`b;2;))
1 2 6

### an error in what x:x,y joins
@status 1
f:{a:1 2; a:a,x+`b; a}; f 5
---
type error
a:1 2; a:a,x+`b; a
            ^

### a join onto an intermediate value gives what the join gives
f:{($x),",n",($x!97),",",$3*x}; (f 5; f 123456)
f:{(x+1),x}; (f 1 2; f 1.5 2)
f:{(x+1),`a}; f 1 2
f:{(x,x),x}; f (1;`a)
f:{(!x),(!x)}; f 3
f:{(!x),2.5}; f 3
f:{(2#x),,"ab"}; f ("c";"d";"e")
---
("5,n5,15"
 "123456,n72,370368")
(2 3 1 2
 2.5 3 1.5 2.0)
(2;3;`a)
(1;`a;1;`a;1;`a)
0 1 2 0 1 2
(0;1;2;2.5)
("c"
 "d"
 "ab")
