# What scripts reach for: trimming and splitting text, standard error, waiting, reading
# standard input to its end, and the arguments a script was given.

### trim removes blanks, tabs and line ends around a text, not inside it
trim "  two words \t\r\n"
trim "x"
trim "   "
trim ""
trim `sym
trim'(" a";"b ")
---
"two words"
,"x"
""
""
"sym"
(,"a"
 ,"b")

### split and join take separators of any length, and one character as before
split["a, b, c";", "]
split["a,,b,";","]
split["aab";"aa"]
split["abc";", "]
split["";","]
join[("ab";"cd";"e");", "]
join[1 2 3;","]
join[`a`b;"--"]
join[();", "]
join[,"a";", "]
join[split["a, b";", "];", "]
---
(,"a"
 ,"b"
 ,"c")
(,"a"
 ""
 ,"b"
 "")
(""
 ,"b")
,"abc"
,""
"ab, cd, e"
"1,2,3"
"a--b"
""
,"a"
"a, b"

### splitting on an empty separator is a domain error
\e 0
split["abc";""]
---
domain error

### warn writes its line on standard error, "/dev/stderr" 0: writes lines there
@stderr
sayln "out"
warn "careful"
warn 1 2
"/dev/stderr" 0: ("one";"two")
---
out
careful
1
2

one
two

### sleep waits some milliseconds; anything but a count is refused
\e 0
sleep 0
sleep 20
sleep -1
sleep 1.5
sleep "a"
---
domain error
type error
type error

### reading standard input line by line: an empty line is "", the end is nil
@args -f numbered.w
a

b
---
1: a
2: 
3: b
3 lines

### args holds the words after the script or expression, apart from the interpreter's options
@args -b -f args.w 1 2 39
---
42

### a leading -- is dropped; words after the script that look like options are the script's
@args -x args -- a -b
---
(,"a"
 "-b")

### without a script args is empty
args
---
()
