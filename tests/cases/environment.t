# Environment variables, host names and addresses, file sizes, the keyboard, ending the
# process and raising an error of one's own.

### an unset variable is nil; a set one reads back as a string
@env WEXIL_GIVEN=from outside
_getenv `WEXIL_NEVER_SET
4:_getenv `WEXIL_NEVER_SET
_getenv `WEXIL_GIVEN
_getenv "WEXIL_GIVEN"
_setenv[`WEXIL_MADE;"v1 v2"]
_getenv `WEXIL_MADE
_setenv[`WEXIL_MADE;"z"]
_getenv `WEXIL_MADE
_setenv[`WEXIL_MADE;""]
_getenv `WEXIL_MADE
---
6
"from outside"
"from outside"
"v1 v2"
,"z"
""

### a variable set here is seen by the commands started afterwards
_setenv[`WEXIL_CHILD;"seen"]
`4:"echo $WEXIL_CHILD"
---
,"seen"

### setenv wants a symbol name and a string value; a bad name is the system's message
\e 0
_setenv["WEXIL_X";"a"]
_setenv[`WEXIL_X;1]
_setenv[`WEXIL_X;`a]
_setenv[`$"A=B";"x"]
_getenv 1
---
type error
type error
type error
Invalid argument error
type error

### host: a name resolves to its address as an integer, an address to a name
_host `localhost
4:_host 2130706433
.[_host;,`no.such.host.invalid;:]
\e 0
_host 1.5
_host "localhost"
---
2130706433
4
(1
 "value")
type error
type error

### size of a file in bytes as a float, by symbol or string; a missing file is the system's message
_size "size12.txt"
_size `size12.txt
\e 0
_size "no such file here"
_size 5
---
12.0
12.0
No such file or directory error
type error

### getch reads the next byte of input, and 255 at its end
_getch 0
 5
_getch `ignored
---
" "
5
"\377"

### exit ends the process with the given status at once
@status 3
1+1
_exit 3
2+2
---
2

### exit wants an integer
\e 0
_exit 3.0
_exit `a
1+1
---
type error
type error
2

### ue raises an error with the given text, caught like any other
\e 0
_ue "boom"
_ue `sym
.[_ue;,"my failure";:]
.[{1+_ue x};,"inner";:]
_ue 1
1+1
---
boom error
sym error
(1
 "my failure")
(1
 "inner")
type error
2
