# After running out of memory the console answers the next lines: blocks freed in one size
# class go back to the system for the others, and a reserve of address space is given up for
# the lines typed while the failed call, suspended, still holds its memory.

### at 256 MB, the failed value released
@ulimit-v 262144
\e 0
m:30000000 {,x}/ 0
1+1
"abc"
q:!5000000
#q
---
wsfull error
2
"abc"
5000000

### at 256 MB, the failed call suspended, then left, then run out again
@ulimit-v 262144
\e 1
m:30000000 {,x}/ 0
1+1
\
!3
m:30000000 {,x}/ 0
"abc"
\
q:!5000000
#q
---
wsfull error
,x
2
m:30000000 {,x}/ 0
0 1 2
wsfull error
,x
"abc"
m:30000000 {,x}/ 0
5000000

### at 1 GB, in both error modes
@ulimit-v 1048576
\e 0
m:30000000 {,x}/ 0
1+1
\e 1
m:30000000 {,x}/ 0
2+2
\
---
wsfull error
2
wsfull error
,x
4
m:30000000 {,x}/ 0
