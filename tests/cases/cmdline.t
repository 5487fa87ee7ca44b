# The command line: one-shot options, the banner, help, file resolution and exit statuses.

### -x prints the value and a newline, without the banner
@args -x (1;2;3)
---
1 2 3

### -x with a value that prints nothing gives an empty line
@args -x _n
@raw
---


### -e evaluates and prints nothing
@args -e a:1
---

### an evaluation error under -x goes to standard error and fails
@args -x 1+`a
@stderr
@status 1
---
type error
1+`a
 ^

### an evaluation error under -e goes to standard error and fails
@args -e `a`b+1
@stderr
@status 1
---
type error
`a`b+1
    ^

### -v prints the banner even after -b
@args -b -v
---
 _    _         _ _
| |  | |_____ _(_) |
| |/\| / -_) \ / | |
|__/\__\___/_\_\_|_|
Wexil programming language interpreter | v.0.0.8 | build Aug 19 2018
Copyright (c) the Wexil developers

### -h prints the banner and the help text
@args -h
---
 _    _         _ _
| |  | |_____ _(_) |
| |/\| / -_) \ / | |
|__/\__\___/_\_\_|_|
Wexil programming language interpreter | v.0.0.8 | build Aug 19 2018
Copyright (c) the Wexil developers


usage: w [-b|-f|-v|-h|-e|-x|-i] [input files...]
No parameters starts REPL-mode.
Options:
-b - Don't display boilerplate.
-f <file> - Load file, execute and exit.
-v - Display copyright/version info and exit.
-h - Display this message and exit.
-e <exp> - Evaluate expression  and exit.
-x <exp> - Evaluate expression, output result and exit.
-i [host:]port - Listen for connections (this machine only unless a host is named).
At the prompt, \h lists the help topics.

### a missing option argument prints banner and help and fails
@args -e
@status 1
---
 _    _         _ _
| |  | |_____ _(_) |
| |/\| / -_) \ / | |
|__/\__\___/_\_\_|_|
Wexil programming language interpreter | v.0.0.8 | build Aug 19 2018
Copyright (c) the Wexil developers


usage: w [-b|-f|-v|-h|-e|-x|-i] [input files...]
No parameters starts REPL-mode.
Options:
-b - Don't display boilerplate.
-f <file> - Load file, execute and exit.
-v - Display copyright/version info and exit.
-h - Display this message and exit.
-e <exp> - Evaluate expression  and exit.
-x <exp> - Evaluate expression, output result and exit.
-i [host:]port - Listen for connections (this machine only unless a host is named).
At the prompt, \h lists the help topics.

### without arguments the banner comes before the first prompt
@args
@raw
---
 _    _         _ _
| |  | |_____ _(_) |
| |/\| / -_) \ / | |
|__/\__\___/_\_\_|_|
Wexil programming language interpreter | v.0.0.8 | build Aug 19 2018
Copyright (c) the Wexil developers


w> 
### -f finds the script with .w appended and runs it as one text
@args -f prog
---

### -f of a missing file with .w in its name fails without trying more
@args -f missing.w
@status 1
---
file error

### a script argument runs before the prompt
@args -b prog
a
---
42

### a missing script argument fails
@args -b nothere
@status 1
---
file error

### WSTD names a script loaded at start-up
@env WSTD=prog
a
---
42

### the script arguments are the words of the command line
@args -b prog
#_a
---
3

### -f skips a first line starting with #! and leaves the script's arguments in _a
@args -f sum.w 1 2 39
---
42

### -f on a script whose first line names the interpreter runs the rest
@args -f shebang
@stderr
---

### -x reports an undefined name on standard error only
@args -x b+1
@stderr
@status 1
---
value error
b
^

### -x reports an error inside a function on standard error only
@args -x {x+y}[1;`a]
@stderr
@status 1
---
type error
in {x+y}
x+y
 ^
