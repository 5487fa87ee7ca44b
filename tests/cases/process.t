# Other programs: ` 4: reads a command's output through the command interpreter as a list of
# lines, and ` 3: runs commands through the same interpreter.

### output lines become strings without their line ends; a last line may lack one
`4:"echo a; echo b; printf c"
`4:"echo ab"
`4:"echo abc | tr b x"
r:`4:"printf 'x\r\ny\n'"
(#r;#r 0;r 1)
---
(,"a"
 ,"b"
 ,"c")
,"ab"
,"axc"
(2
 1
 ,"y")

### no output is an empty general list
r:`4:"true"
(4:r;#r)
---
0 0

### output text wants a string
\e 0
`4:1
`4:`echo
`4:("echo";"a")
---
type error
type error
type error

### commands run in order, their output after what the console printed before
1+1
`3:"echo hi there"
`3:"echo a;echo b\necho c"
`3:`echo
3+3
---
2
hi there
a
b
c

6

### the text is shell syntax: redirection, quotes, variables, pipes, a status
`3:"echo x >shell.tmp; X=v; echo \"$X\" 'q' | tr q r >>shell.tmp; exit 3"
`4:"cat shell.tmp; rm shell.tmp"
---
(,"x"
 "v r")

### a command that is not found is reported by the shell and the others still run
`3:"no_such_command_here;echo after"
`3:"   "
`3:""
---
after

### a command interpreter that cannot start is an error with the system's message
\e 0
`3:200000#"a"
---
Argument list too long error

### a command writes a file; two commands are waited for in turn
f:*`4:"mktemp -u"
`3:"cp size12.txt ",f,";true"
_size f
`3:"rm ",f,";true"
\e 0
_size f
---
12.0
No such file or directory error

### a single command other than echo runs on without being waited for
`3:"sleep 30"
1+1
---
2

### command text wants text
\e 0
`3:1
`3:(1;2)
---
type error
type error
