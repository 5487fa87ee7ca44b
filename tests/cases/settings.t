# The console's settings: the digits floats are written with (\p) and the random seed (\r).

### seven digits by default; \p alone shows the setting
\p
1710028800.5
$1710028800.5
---
7
1.710029e+09
"1.710029e+09"

### \p 0 writes the shortest text that reads back to the same float
\p 0
\p
0.1 100 1e16 1e-5 0.5 -2.25 1234567890123456.7 1e300 5e-324
0.1+0.2
$0.1+0.2
-0.0
1 2 3.0
0.0001 0.00001
---
0
0.1 100 1e+16 1e-05 0.5 -2.25 1234567890123456.8 1e+300 5e-324
0.30000000000000004
"0.30000000000000004"
-0.0
1 2 3.0
0.0001 1e-05

### a float written with 0: reads back unchanged at \p 0, not at the default
x:1710028800.5
"text_out_digits.txt" 0: ,$x
x=0.0$*0: "text_out_digits.txt"
\p 0
"text_out_digits.txt" 0: ,$x
x=0.0$*0: "text_out_digits.txt"
0: "text_out_digits.txt"
---
0
1
,"1710028800.5"

### \p n keeps n significant digits, up to 17
\p 3
3.14159 2.0 1234.5
\p 17
0.1
\p 1
2.5 15.0
---
3.14 2 1.23e+03
0.10000000000000001
2 2e+01

### a setting out of range or not a number is a domain error and changes nothing
\p 18
\p -1
\p x
\p 2 3
\p
\pp
---
domain error
domain error
domain error
domain error
7
value error
pp
^

### the seed is fixed unless \r sets it, and the same seed repeats the same draws
\r
a:5 _draw 1000
\r 42
b:5 _draw 1000
\r 42
c:5 _draw 1000
\r -271828
d:5 _draw 1000
(a~d;b~c;a~b)
\r
\r 1.5
\r
---
-271828
1 1 0
-271828
domain error
-271828

### a -f script takes console commands as a loaded script does
@args -f digits.w
---
1.710029e+09
1710028800.5
0
domain error
