# The arithmetic verbs + - * % | & ^ and monadic - % _, and _dot: types, extension, empties,
# the special values, division by zero and the errors.

### plus pairs items and extends atoms both ways
\e 0
1+2
1+2.5
2.5+1
1.5+2.25
1 2 3+10
10+1 2 3
1 2 3+4 5 6
1.5 2+1 2
1 2+0.5 1.5
0.5+1 2
1 2+0.5
---
3
3.5
3.5
3.75
11 12 13
11 12 13
5 7 9
2.5 4.0
1.5 3.5
1.5 2.5
1.5 2.5

### empty operands keep the result type
\e 0
(!0)+1
1+!0
(!0)+1.5
1+()
()+()
(!0)-!0
---
!0
!0
0#0.0
()
()
!0

### integer arithmetic wraps without null propagation
\e 0
0I+1
0N+1
0N-1
-0I-2
0I*2
0N*-1
3000000000*4000000000
- 0I
---
0N
-0I
0I
0I
-2
0N
-6446744073709551616
-0I

### minus and times
\e 0
5-3
3-5.5
1 2 3-1
10-1 2 3
2*3
2*1.5
1 2 3*4 5 6
0.5*2 4
---
2
-2.5
0 1 2
9 8 7
6
3.0
4 10 18
1 2.0

### divide truncates toward zero and maps a zero divisor by the dividend
\e 0
7%2
-7%2
7%-2
6%3
7 -7 0 0N%0
0N%-1
0N%1
7%2.0
1 2 3%2
---
3
-3
-3
2
0I -0I 0N -0I
0N
0N
3.5
0 1 1

### float division by zero of either sign
\e 0
7.0%0
-7%0.0
0%0.0
0%-0.0
0n%0.0
1%-0.0
0i%0
1 -1 0%0.0
---
0i
-0i
0n
0n
-0i
0i
0i
0i -0i 0n

### min and max: logic on 0/1, NaN side rules, 0N lowest
\e 0
1 0 1 0&1 1 0 0
1 0 1 0|1 1 0 0
3&1 5 2
3|1 5 2
2.5&1
2.5|1
0n&1.0
1.0&0n
0n|1.0
1.0|0n
0N&5
0N|5
-0I&0N
---
1 0 0 0
1 1 1 0
1 3 2
3 5 3
1.0
2.5
1.0
0n
1.0
0n
0N
5
0N

### power is float, zero exponent before zero base
\e 0
2^3
2^0.5
4 9^0.5
2^-1
0^0
0^-1
0^2
0n^0
0n^2
1^0n
2^10 20
-8^0.5
(!0)^2
---
8.0
1.414214
2 3.0
0.5
1.0
0.0
0.0
1.0
0n
0n
1024 1048576.0
0n
0#0.0

### negate and reciprocal
\e 0
-1 2
-2.5
x:0.0
-x
y:0N
-y
-(1;2.5)
%4
%0
%0 2
%-0.5
%(2;4.0)
%!0
---
-1 2
-2.5
0.0
0N
(-1;-2.5)
0.25
0i
0i 0.5
-2.0
(0.5;0.25)
0#0.0

### general lists recurse item by item and stay lists
\e 0
(1;2.5)+1
1+(1;2.5)
(1;2.5)+10 20
(1;2 3)+10
(1;2 3)+(1 2;3)
((1;2.5);3)*2
(1;2.5)-(1;2.5)
(1;2.5)%0
(1;2.5)^2
---
(2;3.5)
(2;3.5)
(11;22.5)
(11
 12 13)
(2 3
 5 6)
((2;5.0)
 6)
(0;0.0)
(0I;0i)
(1.0;6.25)

### length comes before type
\e 0
1 2+1 2 3
"ab"+1 2 3
1 2+(1;2;3)
(1;2)*1 2 3
1 2%!0
---
length error
length error
length error
length error
length error

### non-numbers are refused with type, also from inside lists
\e 0
1+"a"
1+`a
`a*2
1+_n
1+{x}
(1;`a)+1
1+(1;"ab")
(1;(2;`b))-1
-`a
%"a"
2^`a
(1;`a)^2
1&"a"
---
type error
type error
type error
type error
type error
type error
type error
type error
type error
type error
type error
type error
type error

### an error leaves the operands intact
\e 0
a:1 2 3
b:(1;`a;2)
a+b
a
b
a+1 2
---
type error
1 2 3
(1;`a;2)
length error

### tolerant floor
\e 0
_2.5
_-2.5
_2.9999999999999996
_2.9999999999999
_2.999999999999
_-2.0000000000000004
_0n
_0i
_-0i
_-1e19
_1e19
_0.5 -0.5 1.5
_1 2
_(1.5;2;(2.7;-0.2))
_!0
---
2
-3
3
3
2
-3
0N
0I
-0I
-0I
0I
0 -1 1
1 2
(1
 2
 2 -1)
!0

### tolerant floor refuses non-numbers
\e 0
_`a
_"a"
_(1;`a)
_((1.5;"a");2)
---
type error
type error
type error
type error

### dot product
\e 0
_dot[1 2 3;4 5 6]
_dot[1 2;0.5]
_dot[0.5;1 2]
_dot[1.5 2.5;2 4]
_dot[2;3]
_dot[0I;1.0]
_dot[0N;1.0]
_dot[0I;2]
_dot[!0;!0]
_dot[!0;1.0]
_dot[(1;2.5);(2;2)]
_dot[(1;2 3);2]
_dot[();()]
---
32
1.5
1.5
13.0
6
0i
0n
-2
0
0.0
7.0
6 8
0

### dot product errors
\e 0
_dot[1 2;1 2 3]
_dot["ab";1 2]
_dot[1;`a]
_dot[(1;`a);1]
---
length error
type error
type error
type error

### monadic forms recurse into general lists, and an item that fails fails the whole
\e 0
(5;7 8;(-1;9))!3
_ (1.5;2.7 -3.2)
_ceiling (1.5;(2.2;3.0))
~((0;1);(2;0))
(1;`a)!3
_ (1.5;`b)
---
(2
 1 2
 2 0)
(1
 2 -4)
(2
 3 3)
(1 0
 0 1)
type error
type error

### in-place results agree with the item-by-item ones, below and above the thread split
@env WEXL_THREADS=4
h:{[v] H::v; v}
c:{[n] i:!n; f:0.25+i%7; j:|i
 r:(((i+1)*j)-i; ((f+1)*f)-f; ((i+1)+f); ((f*2)+i); (i+(j+1)); (2.5*(f+1)); ((f+1)%3); ((i*3)|j); ((f-1)&f); (-3+i-2); ((f^2)+f))
 s:((h (h i+1)*j)-i; (h (h f+1)*f)-f; (h i+1)+f; (h f*2)+i; i+(h j+1); 2.5*(h f+1); (h f+1)%3; (h i*3)|j; (h f-1)&f; -3+(h i-2); (h f^2)+f)
 t:{[i;f;j] ((i{((x+1)*y)-x}'j); ({((x+1)*x)-x}'f); (i{(x+1)+y}'f); (f{(x*2)+y}'i); (i{x+(y+1)}'j); ({2.5*(x+1)}'f); ({(x+1)%3}'f); (i{(x*3)|y}'j); ({(x-1)&x}'f); ({-3+x-2}'i); ({(x^2)+x}'f))}
 (r~'s; :[n<200; r~'t[i;f;j]; 1])}
c 5
c 131071
c 131072
c 131073
---
(1 1 1 1 1 1 1 1 1 1 1
 1 1 1 1 1 1 1 1 1 1 1)
(1 1 1 1 1 1 1 1 1 1 1
 1)
(1 1 1 1 1 1 1 1 1 1 1
 1)
(1 1 1 1 1 1 1 1 1 1 1
 1)

### a mismatched length is refused and leaves the operands as they were
\e 0
v:1.5 2.5 3.5
{(v+0)+1 2}[]
{1 2 3 4*(v+1)}[]
{(!2)-(v*1)}[]
v
---
length error
length error
length error
1.5 2.5 3.5

### integer sums, maxima and minima agree with the general fold at every length near the lane width
v:(|-7+3*!40)*1000000007
c:{x#v}'1+!39
(&/{(+/x)=({x+y}/x)}'c; &/{(|/x)=({:[x>y;x;y]}/x)}'c; &/{(&/x)=({:[x<y;x;y]}/x)}'c)
---
1 1 1
