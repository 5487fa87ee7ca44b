# Searching text for patterns with wildcards and classes, shell-style matching, and
# replacing what the search finds.

### the start of every match, left to right
"abcabc" _ss "bc"
"abcabc" _ss "b?"
"abcabc" _ss "[ab]c"
"abcabc" _ss "x"
"abcabd" _ss "ab[^c]"
"xbca" _ss "b?a"
"abcd" _ss "?"
"a" _ss "a"
"b" _ss "a"
---
1 4
1 4
1 4
!0
,3
,1
0 1 2 3
,0
!0

### matches never overlap, and a pattern longer than the text finds nothing
"aaaa" _ss "aa"
"aaaaa" _ss "a?a"
"ab" _ss "abc"
"ab" _ss "a?c"
---
0 2
,0
!0
!0

### classes: negation, a leading ], ranges, empty ranges
"aab" _ss "[^a]"
"a]b" _ss "[]]"
"a]b" _ss "[^]]"
"abcz" _ss "[a-c]"
"a-c" _ss "[a-]"
"xyz" _ss "[z-a]"
"xyz" _ss "x[z-a]"
---
,2
,1
0 2
0 1 2
0 1
!0
!0

### a symbol pattern matches whole words only
"cat concat cat" _ss `cat
"cat concat cat" _ss "cat"
"cat1 cat_cat" _ss `cat
"cat concat cat" _ss `$"c?t"
---
0 11
0 7 11
5 9
0 11

### texts: symbols, character atoms, embedded NULs; the pattern ends at its first NUL
`abcabc _ss "c"
"x" _ss "x"
"x\000yx" _ss "x"
"ab" _ss "b\000c"
---
2 5
,0
0 3
,1

### lists of texts, lists of patterns, or both pairwise
("abcabc";"bcx") _ss "bc"
"abcabc" _ss ("bc";"a")
`abc`bcd _ss ("b";,"c")
`abc`bcd _ss "b"
`abc`bcd _ss `b`c
---
(1 4
 ,0)
(1 4
 0 3)
(,1
 ,1)
(,1
 ,0)
(!0;!0)

### long texts
#(1000000#"ab") _ss "ba"
#(1000000#"abc") _ss "b?a"
#(1000000#"abc") _ss "[bc][ac]"
*|(1000000#"ab"),"cde"
(1000000#"ab") _ss "bcd"
---
499999
333333
333333
"e"
!0

### search errors
\e 0
"abc" _ss "[ab"
"abc" _ss "[^"
"abc" _ss ""
"abc" _ss "\000a"
"" _ss ""
1 _ss "a"
"a" _ss 1
("a";1) _ss "a"
"a" _ss ("a";2)
`a`b _ss `a`b`c
_n _ss "a"
---
domain error
domain error
length error
length error
length error
type error
type error
type error
type error
length error
type error

### shell-style matching
"a.txt" _sm "*.txt"
"a.txt" _sm "*.TXT"
`a.txt`b.txt`c.doc _sm "*.txt"
"abc" _sm "a?c"
"abc" _sm "a[bc]c"
"abc" _sm "a[!b]c"
"abc" _sm "a[^b]c"
"a]c" _sm "a[]]c"
"abc" _sm "a[a-c]c"
"a1c" _sm "a[[:digit:]]c"
"" _sm "*"
"" _sm "?"
"ab/c" _sm "*c"
".x" _sm "*x"
"a\\c" _sm "a\\c"
"abcbcd" _sm "*bc*d"
"abc" _sm "abc*"
"abc" _sm "ab"
---
1
0
1 1 0
1
1
0
0
1
1
1
1
0
1
1
1
1
1
0

### an open bracket expression matches nothing
"a[c" _sm "a[c"
"a[" _sm "a["
---
0
0

### matching lists pairwise and its errors
`a`b _sm `a`c
"abc" _sm ("a*";"*c";"b*")
\e 0
`a`b _sm `a`b`c
1 _sm "a"
"a" _sm `a,1
---
1 0
1 1 0
length error
type error
type error

### replacing what the search finds
_ssr["hello world";"o";"0"]
_ssr["a.b.c";".";"::"]
_ssr["abcabc";"b";{"<",x,">"}]
_ssr["a?c abc";"a?c";"X"]
_ssr["cat concat";`cat;"dog"]
_ssr["aXbXc";"X";""]
---
"hell0 w0rld"
"a::b::c"
"a<b>ca<b>c"
"X X"
"dog concat"
"abc"

### nothing found leaves the text as it was; a nil text gives nil
_ssr["aaa";"b";"c"]
_ssr["a";"b";"c"]
_n~_ssr[_n;"a";"b"]
---
"aaa"
"a"
1

### replacement errors are those of the search
\e 0
_ssr["abc";"";"x"]
_ssr["abc";"[a";"x"]
---
length error
domain error
