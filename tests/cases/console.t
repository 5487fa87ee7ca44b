# The console dialogue: prompts, multi-line input, errors with their location, suspension.

### the prompt is shown before every line, an assignment prints nothing
@raw
a:5
a
---
w> w> 5
w> 
### a line and its continuation run as one text; the line end separates
(1;
2)
---
(1;;2)

### a lone backslash discards pending input
(1;
\
7
---
7

### unmatched brackets report the text and do not suspend
)1
8
---
unmatched error
)1
8

### an undefined name reports its name with a caret
b+1
---
value error
b
^

### an error suspends; a lone backslash returns to the top
:[1.5;2;3]
9
\
10
---
type error
9
:[1.5;2;3]
10

### suspensions nest, each level ends with its own backslash
:[1.5;2;3]
:["a";2;3]
\
\
11
---
type error
type error
:["a";2;3]
:[1.5;2;3]
11

### console commands: error display mode 0 shows the error line only
\e 0
:[1.5;2;3]
12
---
type error
12

### console commands: error display mode 2 exits after the error line
@status 1
\e 2
:[1.5;2;3]
13
---
type error

### console commands: two backslashes end the interpreter
\\
14
---

### piped input that ends while an error is suspended fails the run
@status 1
:[1.5;2;3]
---
type error

### a self-reference inside a definition becomes _f
f:{:[x;f[0];7]}
f 1
---
7

### an error inside a function suspends where it happened; its locals can be read
g:{a:x*2;a+`b}
g 5
a
x
\
7
---
type error
a:x*2;a+`b
       ^
10
5
g 5
7

### errors inside nested calls are shown once, by the innermost function
f:{g x}
g:{x+`a}
f 1
\
8
---
type error
x+`a
 ^
f 1
8

### a primitive that occurs more than once is located by its execution instance
1+1+`a
\
---
type error
1+1+`a
at execution instance 1 of "+"
1+1+`a

### a suspension inside a function works as the top level: names assigned and functions defined there
{x+y}[1;`a]
q:5
q
h:{x*2}
h 3
x+q
\
q
h 4
---
type error
x+y
 ^
5
6
6
{x+y}[1;`a]
5
8

### a suspension reads the suspended function's parameters and locals but may not assign them
g:{a:x*2;a+`b}
g 5
x:7
\
a+:1
\
x[0]:1
\
a
\
---
type error
a:x*2;a+`b
       ^
reserved error
x: a suspended function's names are read here, not assigned
x:7
reserved error
a: a suspended function's names are read here, not assigned
a+:1
reserved error
x: a suspended function's names are read here, not assigned
x[0]:1
10
g 5

### the caret points into the function's body also on its second call
f:{x+y}
f[1;2]
f[1;`z]
\
---
3
type error
x+y
 ^
f[1;`z]

### the caret finds divide, whose table text is doubled
1%`a
\
g:{x%y}
g[1;`a]
\
---
type error
1%`a
 ^
1%`a
type error
x%y
 ^
g[1;`a]

### in text of several lines the caret is under the failing primitive of its line
(1;
 2+`a)
\
---
type error
 2+`a)
  ^
(1;
 2+`a)

### in a body of several lines the caret is under the failing primitive of its line
g:{a:x
 b:a+`c
 b}
g 1
\
g 2
\
---
type error
 b:a+`c
    ^
g 1
type error
 b:a+`c
    ^
g 2
