# Scripts: loading by name, the shebang line, nesting limits and unfinished text.

### a script loaded at start-up leaves its definitions
@args -b shebang
b
---
7
7

### a script ending inside an open bracket reports it
@args -b open
x
---
open-in-next-line error
1

### _incl runs a script by name, with .w appended when needed
_incl "prog"
a
---
42

### _incl of a missing script prints the file error
_incl "nothere.w"
---
file error

### a script name whose file has no .w extension is not run, and the message names it
_incl "noext"
a
---
noext: file not found
value error
a
^

### the same message for such a name given on the command line
@args -b noext
1+1
---
noext: file not found
2

### a script that includes itself stops at the nesting limit
\e 0
_incl "self"
---
limit
stack error

### a script argument is not looked for under the home directory
@env HOME=home
@args -b lib
@status 1
---
file error

### a final line without a newline still runs
@args -b nonl
---
"one"
"two"

### input ending while a script's error is suspended fails the run
@args -b fails
@status 1
---
type error
a+`b
 ^

### a script that ends with two backslashes and did not fail exits normally
@args -b quits
c
---
