# The runner's own cases, with /bin/sh standing in for the interpreter: it reads its
# commands from standard input like the console does.
@default-args -s

### output is compared line by line
echo 1 2 3
echo abc
---
1 2 3
abc

### no --- expects no output
x=1

### prompts are removed and trailing newlines trimmed
printf 'w> 3\nw> w> \n\n\n'
---
3

### raw keeps the prompts and needs the final newline written
@raw
printf 'w> 3\n'
---
w> 3

### raw without a final newline, the next header directly after
@raw
printf 'w> '
---
w> 
### exit status
@status 3
exit 3

### arguments replace the default and are split on blanks
@args  -s   one two
echo "$#:$1:$2"
---
2:one:two

### the interpreter's variables are removed and @env sets them
@env HOME=/h
@env A=b c
@env A=d
echo "${WHOME-none} ${WSTD-none} $HOME $A"
---
none none /h d

### stderr is ignored unless asked for
echo out; echo err >&2
---
out

### stderr is compared after stdout
@stderr
echo err >&2; echo out
---
out
err

### input is fed verbatim, each line with a newline
@args -c cat
  lead  trail  
@[x;0]
---
  lead  trail  
@[x;0]

### @ulimit-v limits the child's address space
@ulimit-v 500000
ulimit -v
---
500000
