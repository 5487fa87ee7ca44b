# Searching an empty text was a length error, and so was replacing in one: a program that
# rewrote the lines of a file with _ssr stopped at the first blank line.

### an empty text holds no match
"" _ss "a"
"" _ss "[ab]"
("ab";"") _ss "a"
---
!0
!0
(,0
 !0)

### replacing in blank lines gives them back
{_ssr[x;",";";"]}'("a,b";"";"c")
_ssr["";"a";upper]
---
("a;b"
 ""
 "c")
""

### a bad pattern is refused even against an empty text
\e 0
"" _ss ""
_ssr["";"[a";"b"]
---
length error
domain error
