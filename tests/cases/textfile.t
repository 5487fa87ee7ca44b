# Text files: 0: reads lines and writes strings or lines, 6: reads, replaces and appends raw
# bytes. Fixtures text_*.txt are read; cases write only files named text_out_<case>.txt.

### reading lines: final LF optional, CR LF ends a line, a lone CR stays, empty lines kept
0:`text_ab.txt
0:"text_ab.txt"
0:`text_crlf.txt
0:`text_blank.txt
4:0:`text_empty.txt
#0:`text_empty.txt
---
(,"a"
 ,"b")
(,"a"
 ,"b")
("one"
 "two"
 "mid\rdle")
(,"a"
 "")
0
0

### raw bytes read whole, NUL bytes and line ends included
6:`text_nul.bin
#6:"text_nul.bin"
6:`text_ab.txt
6:`text_empty.txt
4:6:`text_empty.txt
---
"x\000y\n"
4
"a\nb"
""
-3

### writing lines ends each with one LF; a string is written as it is; an empty list empties
`text_out_lines.txt 0: ("ab";"";"c")
6:`text_out_lines.txt
#6:`text_out_lines.txt
`text_out_lines.txt 0: ("x";!0;_n;,"y")
6:`text_out_lines.txt
"text_out_lines.txt" 0: "ab"
6:`text_out_lines.txt
0:`text_out_lines.txt
`text_out_lines.txt 0: ()
#6:`text_out_lines.txt
---
"ab\n\nc\n"
6
"x\n\n\ny\n"
"ab"
,"ab"
0

### a large file round-trips through lines (written in pieces; emptied afterwards)
n:200000
`text_out_big.txt 0: $!n
x:0:`text_out_big.txt
(#x;x[0];x[n-1])
x~$!n
#6:`text_out_big.txt
`text_out_big.txt 0: ()
---
(200000
 ,"0"
 "199999")
1
1288890

### replace and append raw bytes
`text_out_raw.txt 6: "ab"
(,`text_out_raw.txt) 6: "xy"
(,"text_out_raw.txt") 6: "z"
6:`text_out_raw.txt
"text_out_raw.txt" 6: "q"
6:`text_out_raw.txt
`text_out_raw.txt 6: ""
6:`text_out_raw.txt
(,`text_out_new.txt) 6: "n"
`text_out_new.txt 6: "fresh"
(,`text_out_new.txt) 6: ""
6:`text_out_new.txt
---
"abxyz"
,"q"
""
"fresh"

### standard output: the empty symbol, no newline added to a string
`0:"ab"
`0:("one";"";"two")
` 6:"raw"
"/dev/stdout" 0:"!"
1
---
abone

two
raw!1

### one keyboard line: no line end, Ctrl-D bytes dropped, nil at the end of input
0:`
typed line
0:`

0:`
abc
4:0:`
---
"typed line"
""
"abc"
6

### all of standard input as lines, CR LF ends taken off
0:`stdin
first
second
---
("first"
 "second")

### the same through the other name, blank lines kept
0:"/dev/fd/0"
a

b
---
(,"a"
 ""
 ,"b")

### the library's say, put, get and read
say "hi"
say 42
sayln "!"
put[`text_out_lib.txt;("pq";"rs")]
get `text_out_lib.txt
read `text_out_lib.txt
---
hi42!
("pq"
 "rs")
"pq\nrs\n"

### errors: operand types, missing files, unopenable names; a failed write keeps the old file
\e 0
0:1
0:`nosuch.txt
0:"nosuch.txt"
0:"."
6:1
6:`nosuch.txt
6:"."
`text_out_err.txt 0: "kept"
`text_out_err.txt 0: 1 2
`text_out_err.txt 0: ("a";1 2)
`text_out_err.txt 6: 1
1 6: "a"
(`a`b) 6: "a"
(,1) 6: "a"
"nodir/x" 0: "a"
"nodir/x" 6: "a"
(,"nodir/x") 6: "a"
6:`text_out_err.txt
---
type error
domain error
nosuch.txt: No such file or directory
domain error
nosuch.txt: No such file or directory
domain error
.: Is a directory
type error
domain error
nosuch.txt: No such file or directory
domain error
.: Is a directory
type error
type error
type error
type error
length error
type error
domain error
nodir/x: No such file or directory
domain error
nodir/x: No such file or directory
domain error
nodir/x: No such file or directory
"kept"

