# The standard library: sixty definitions installed at start-up, ordinary globals of .w.

### every definition exists after start-up
n:`product`toint`tonum`tosymb`sum`not`lsearch`equals`get`read`input`getch`put`exec`rand`randl`true`false`upper`lower`randr`floor`filter`contains`type`repr`say`sayln`len`tostr`last`butlast`elementat`nil`eval`error`del`reverse`cat`httpget`httppost`gett`getft`flatten`chr`ord`join`split`dupl`use`isnil`repl`slice`removeat`insert`range`isprime`gcd`lcm`am
#n
{4:.w[x]}'n
---
60
7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 1 1 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 6 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7

### arithmetic helpers
sum 1 2 3
product 1 2 3 4
am 1 2 3 4
gcd[12;18]
lcm[4;6]
range[5;2]
range[2;5]
isprime'2 3 4 5 9 11
---
6
24
2
6
12
5 4 3 2
2 3 4 5
1 1 0 1 0 1

### list helpers
len (1;2;3)
reverse 1 2 3
last 1 2 3
butlast 1 2 3
elementat[10 20 30;2]
cat[1;2 3]
flatten (1;(2;(3;4)))
dupl 1 2
repl[1 2;3]
slice[1 2 3 4 5;2;4]
insert[1 2 3;2;9]
filter[{x>2};1 2 3 4]
---
3
3 2 1
3
2
20
("1"
 ,"2"
 ,"3")
1 2 3 4
1 1 2 2
1 1 1 2 2 2
2 3
1 9 2 3
3 4

### values and conversions
true
false
nil
isnil nil
isnil 0N
isnil 5
tostr 12
toint "42"
tonum "2.5"
tosymb "abc"
not 0 1
type 1.5
repr 1 2
equals[1;1]
---
1
0
1
1
0
"12"
42
2.5
`abc
1 0
2
"1 2"
1

### upper and lower change letters only; punctuation, digits and bytes from 128 stay
upper "a1 b{|}~`@z"
lower "A1 B[\\]^@`Z"
_ic upper "\200\341\377"
_ic lower "\200\301\377"
---
"A1 B{|}~`@Z"
"a1 b[\\]^@`z"
128 225 255
128 193 255

### upper and lower map a whole string as they map its characters one by one
c:_ci !256
(upper c)~{i:ord x; :[(i>96)&i<123; chr i-32; x]}'c
(lower c)~{i:ord x; :[(i>64)&i<91; chr i+32; x]}'c
upper "q"
4:upper ""
\e 0
upper `a
lower 1 2
---
1
1
"Q"
0
type error
type error

### a definition can be replaced like any global
sum:{x}
sum 1 2 3
---
1 2 3

### lines that name nothing come first: the definitions are still ahead of later globals, in order
1+2
2*3 4;-1.5+1
a:1
4#!.w
-1#!.w
sum 1 2
---
3
-0.5
`product `toint `tonum `tosymb
,`a
3

### a command-line text that defines and reads a name in one line
@args -x (x;x:1;len[x,2])
---
1 1 2
