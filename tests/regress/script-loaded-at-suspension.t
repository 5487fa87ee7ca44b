# A script loaded while an error was suspended (_incl, use) ended the interpreter when it
# reached its own end: the end of its file was taken for the end of the console's input, which
# ends a suspended session. Every value of the session was lost. A lone backslash in such a
# script ended the suspension instead of the script, which then ran on.

### a script loaded at a suspension runs, and the session goes on
1+`a
_incl "loaded_at_suspension.w"
loaded
\
loaded+1
---
type error
1+`a
 ^
42
1+`a
43

### a script that fails at a suspension suspends one level deeper, and both return
1+`a
use "failing_at_suspension"
b
\
c
\
c+1
---
type error
1+`a
 ^
type error
b:a+`x
   ^
b:a+`x
3
1+`a
4

### a backslash in a script loaded at a suspension stops the script, not the suspension
1+`a
_incl "stops_at_backslash.w"
stopped
\
stopped
---
type error
1+`a
 ^
1
1+`a
1
