# How values print at the console: every type, nesting, limits and quoting.

### atoms and vectors of every type
5
1 2 3
1.5
1 2 3.0
1e20
0N -0I 0I
0n -0i 0i
"a"
"abc"
`a
`a`b.c
---
5
1 2 3
1.5
1 2 3.0
1e+20
0N -0I 0I
0n -0i 0i
"a"
"abc"
`a
`a `b.c

### empty vectors and lists
!0
0#0.0
""
0#`
()
---
!0
0#0.0
""
0#`
()

### strings are shown with escapes
"a\tb\"c\\"
"\001x"
"\n"
---
"a\tb\"c\\"
"\001x"
"\n"

### symbols that need quotes
`"a b"
`"1a"
`
`"a.."
---
`"a b"
`"1a"
`
`"a.."

### general lists on one line and on several
(1;`a;"c")
(1 2;3 4)
(1;(2;`a))
---
(1;`a;"c")
(1 2
 3 4)
(1
 (2;`a))
