# Text run inside a trap that named an undefined name printed the value error report, name and
# caret, although the trap made the error a value: a caught error shows nothing.

### a trapped undefined name prints nothing, an untrapped one its report
.[{. x};,"qq+1";:]
r:.[{. x};,"qq";:]; r
. "qq"
---
(1
 "value")
(1
 "value")
value error
qq
^

### -f: a trapped undefined name is not shown when a later line fails
@args -f trapped_value.w
@status 1
@stderr
---
value
trapped_value.w:3: type error
1+`a
 ^
