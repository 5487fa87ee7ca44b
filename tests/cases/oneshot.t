# A failing -f script, -x or -e expression: the console's report on standard error, after the
# script's file and line, with the functions the failure passed through.
@default-stderr
@default-status 1

### the line that was running, and the functions called from it, outermost first
@args -f err_calls.w
---
err_calls.w:4: type error
in g
in f
x+y
 ^

### in an expression of several lines, the line that holds the failing primitive
@args -f err_lines.w
---
start
err_lines.w:4: type error
 `a+1)
   ^

### a reader's detail line is kept; the #! line counts as a line
@args -f err_records.w
---
reading
err_records.w:3: domain error
rec_bad.csv:1: field 2 is not an integer
r:("II";",")0:`rec_bad.csv
            ^

### deep recursion shows the two ends of the chain
@args -f err_deep.w
---
err_deep.w:2: type error
in fact
in fact
... 17 more
in fact
in fact
:[x<1;`a+1;x*_f x-1]
        ^

### an undefined name
@args -f err_undefined.w
---
err_undefined.w:3: value error
b
^
### an error a trap caught before the failing one is not shown
@args -f err_trap.w
---
caught
err_trap.w:5: type error
in {k x}
in k
in h
[n] n+`b
     ^
### a script that ends inside an open bracket
@args -f err_open.w
---
before
err_open.w:2: open-in-next-line error
x:(1;2

### a return at the top level ends the script without failing it
@args -f err_return.w
@status 0
---
one

### -e and -x have no file: the report starts with the error
@args -e f:{x-y};g:{f[x;`a]};g[1]
---
type error
in g
in f
x-y
 ^
