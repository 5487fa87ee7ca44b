# Adverbs: over, scan, each, each-right, each-left and each-pair, with seeds, repeats,
# while-forms, convergence, the character join and split, and bracket forms.

### over folds from the left, a left argument is the seed
+/1 2 3
10 +/ 1 2 3
{x,y}/(1;2;3)
-/10 2 3
+/5
---
6
16
1 2 3
5
5

### over on empty lists
\e 0
+/!0
=/!0
{x+y}/()
-/()
---
0
1
length error

### repeat, while and converge
3 {x*2}/ 1
{x<100}{x*2}/ 1
{x}/ 5
{_ x%2}/ 100
\e 0
-1 {x}/ 1
---
8
128
5
0
int error

### scan keeps every step
+\1 2 3
10 +\ 1 2 3
3 {x+1}\ 0
{x<10}{x*2}\ 1
{_ x%2}\ 100
---
1 3 6
10 11 13 16
0 1 2 3
1 2 4 8 16
100 50 25 12 6 3 1 0

### the character join and split
","/ ("ab";"cd")
","\"a,b,c"
" "/ ()
\e 0
","/ 1 2
---
"ab,cd"
(,"a"
 ,"b"
 ,"c")
""
type error

### each, each-right and each-left
#:'("ab";"c";"def")
1 2 3 +' 4 5 6
1 +' 4 5 6
1 2+/:3 4
1 2+\:3 4
\e 0
1 2 3 +' 4 5
---
2 1 3
5 7 9
5 6 7
(4 5
 5 6)
(4 5
 5 6)
length error

### each-pair: each item with its predecessor, a seed goes in front
-': 1 4 9
0 -': 1 4 9
{x,y}': 1 2 3
\e 0
-': !0
---
3 5
-1 3 5
(2 1
 3 2)
length error

### bracket forms
{x+y+z}'[1 2;3 4;5 6]
{x+y}/[0;1 2 3]
{x+y}\[0;1 2 3]
+/[1 2 3]
+/[1 2 3][4 5]
{x*2}/[3;1]
{x*2}\[3;1]
---
9 12
6
0 1 3 6
+/[1 2 3;]
10 11 12
8
1 2 4 8

### the fast paths agree with the general fold
a:1 2 3 4
b:1.5 2.25 -3.0
c:0N 1 2
((+/a);(+/b);(+/c);(+/!0);(10+/a);(1.5+/b))~({x+y}/a;{x+y}/b;{x+y}/c;0;10{x+y}/a;1.5{x+y}/b)
((+\a);(+\b);(10+\a))~({x+y}\a;{x+y}\b;10{x+y}\a)
((*/a);(|/a);(&/a);(|/c);(&/c))~({x*y}/a;{x|y}/a;{x&y}/a;{x|y}/c;{x&y}/c)
((-':a);(-':b);(5-':a))~({x-y}':a;{x-y}':b;5{x-y}':a)
(,/(1 2;3;4 5))~{x,y}/(1 2;3;4 5)
---
1
1
1
1
1

### stacked adverbs and derived verbs as values
,//(1;(2;(3;4)))
s:+/
s 1 2 3
(+/)1 2
f:{x+y}
f/1 2 3
10 f/ 1 2
---
1 2 3 4
6
3
6
13

### bracket forms of each, over and scan: atoms stand for every item, lists must agree in count
\e 0
f:{x+y+z}
f'[1;2;3]
f'[1 2;10;100]
f'[1 2;3 4 5;0]
f/[0;1 2;3 4]
f\[0;1 2;10]
f/[0;1 2;3 4 5]
---
6
111 112
length error
10
0 11 23
length error

### each of a lambda gathers a vector only when every result is a number of one type
{x*x}'!5
{x*x}',3
{x+0.5}',3
{:[x>1; `big; x]}'0 1 2 3
{:[x>1; 1.5; x]}'0 1 2 3
{:[x>1; x; 1.5]}'0 1 2 3
{x}'(1;2.5)
{x}'!0
{x+y}/1.5 2 3
---
0 1 4 9 16
,9
,3.5
(0;1;`big;`big)
(0;1;1.5;1.5)
(1.5;1.5;2;3)
(1;2.5)
()
6.5

### verbs and lambdas with adverbs applied inside a function, monadically and dyadically
f:{(+/x; +\x; ,/x; |/x)}; f (1 2;3 4)
f:{({x*2}'x; {x+y}/x; 0 {x+y}\x)}; f 1 2 3
f:{(x +/ y; x ,' y; x {x*y}' y; x +\ y)}; f[1 2;3 4]
f:{g:{x+1}; (g'x; g/[3;x])}; f 1 2
f:{(1+{x}'x; {:x}'x)}; f 1 2
f:{d:.((`a;1);(`b;2)); {x+1}'d[`a`b]}; f[]
f:{+/x}; f `a
---
(4 6
 (1 2
  4 6)
 1 2 3 4
 3 4)
(2 4 6
 6
 0 1 3 6)
(8 9
 (1 3
  2 4)
 3 8
 (1 2
  4 5
  8 9))
(2 3
 4 5)
(2 3
 1 2)
2 3
`a

### an error inside a derived verb applied in a function
@status 1
f:{x {x+y}' `a}; f 1
---
type error
x+y
 ^

### an error of a derived verb's own verb in a function
@status 1
f:{x +/ `a}; f 1
---
type error
x +/ `a
  ^
