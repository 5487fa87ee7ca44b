# The reserved mathematical functions: the elementary family, _abs and _ceiling, on atoms,
# vectors, lists and values outside their domains.

### each function on an integer atom gives a float
\e 0
_sin 0
_cos 0
_tan 0
_asin 1
_acos 1
_atan 1
_sinh 0
_cosh 0
_tanh 0
_exp 1
_log 1
_sqr 3
_sqrt 4
_ceil 2
_floor 2
---
0.0
1.0
0.0
1.570796
0.0
0.7853982
0.0
1.0
0.0
2.718282
0.0
9.0
2.0
2.0
2.0

### vectors keep their count and become float
\e 0
_sqrt 1 4 9
_sqr 1.5 -2
_exp 0 1.0
_log 1 10
_sin 0.5 1
_ceil 2.1 -2.9
_floor -2.5 2.5
_exp !0
_sqrt 0#0.0
_cos ()
---
1 2 3.0
2.25 4.0
1 2.718282
0 2.302585
0.4794255 0.841471
3 -2.0
-3 2.0
0#0.0
0#0.0
()

### ceil and floor are exact, unlike the tolerant forms
\e 0
_ceil 2.0000000000000004
_floor 2.9999999999999996
_floor -2.5
_ -2.5
---
3.0
2.0
-3.0
-3

### outside the domain gives IEEE values, not errors
\e 0
_log 0
_log -1
_sqrt -1
_asin 2
_exp 1000
_sqrt 0i
_sin 0n
---
-0i
0n
0n
0n
0i
0i
0n

### integer specials convert without mapping
\e 0
_sqr 0N
_floor 0N
_ceil 0I
---
8.507059e+37
-9.223372e+18
9.223372e+18

### general lists recurse and stay lists
\e 0
_sqrt (4;9.0)
_sqr (2;1.5 3)
_floor (-2.5;(1;0.5))
---
(2.0;3.0)
(4.0
 2.25 9.0)
(-3.0
 (1.0;0.0))

### non-numbers are refused with type
\e 0
_cos "a"
_sin `a
_exp _n
_sqrt (4;`a)
_log ((1;2.5);"x")
---
type error
type error
type error
type error
type error

### absolute value keeps the type
\e 0
_abs -3
_abs -2.5
_abs 0N
_abs -0I
_abs 0I
_abs -0.0
_abs -1 2 -3
_abs -1.5 0n -0i
_abs (-1;-2.5)
_abs !0
_abs ()
---
3
2.5
0N
0I
0I
0.0
1 2 3
1.5 0n 0i
(1;2.5)
!0
()

### absolute value refuses non-numbers
\e 0
_abs "a"
_abs `a
_abs (1;`a)
---
type error
type error
type error

### tolerant ceiling
\e 0
_ceiling 2.1
_ceiling -2.9999999999999996
_ceiling -2.5
_ceiling 2.0000000000000004
_ceiling 3
_ceiling 1 2
_ceiling 0.5 -0.5 0n
_ceiling 0i
_ceiling -0i
_ceiling 1e19
_ceiling (1.5;2;-0.5)
_ceiling `a
_ceiling (1;"a")
---
3
-3
-2
3
3
1 2
1 0 0N
0I
-0I
0I
(2;2;0)
type error
type error
