# The syntax pre-check looked for its banned patterns inside string literals and comments too.

### patterns inside string literals are text, not program
#"12:00:00"
"a/*/b"
0#"/"
"x:\ty"
`$"00:"
---
8
"a/*/b"
""
"x:\ty"
`"00:"

### patterns inside comments are ignored, on any line of the text
1 / 00:
2 /// 3
{a:x+1 / 1 -//
 a}[4]
---
1
2
5

### the same patterns in program text are still refused
\e 0
+///1 2
1 -//2
a:00:
("a";1 -//2)
---
syntax error
syntax error
syntax error
syntax error
