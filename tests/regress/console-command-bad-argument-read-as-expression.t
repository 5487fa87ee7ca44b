# \e and \t with an argument they do not take fell through to evaluation, which reported a
# value error pointing at the letter of the command.
### a bad mode or interval is a domain error and changes nothing
\e 5
\e
\e x
\e 0 
\e
\t -1
\t soon
\e 1
\e
---
domain error
1
domain error
0
domain error
domain error
1

### \t alone shows the interval, as \p and \r show theirs
\t
\t 40
\t
\t 0
\t
---
0
40
0
