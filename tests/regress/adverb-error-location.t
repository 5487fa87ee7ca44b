# A failure of an adverb itself was shown at the last primitive applied before it, or without
# a caret; the derived verb now joins the trail of applied primitives once per application.

### in a function, after other primitives were applied
@status 1
f:{a:1=1;b:2=2;c:3=3;,/x};f ""
---
length error
a:1=1;b:2=2;c:3=3;,/x
                   ^

### in a function that applies nothing else
@status 1
g:{,/x};g ""
---
length error
,/x
 ^

### on the console line: over, each, each-both with lengths that differ
@status 1
,/""
1=1;,/""
(1 2;3 4 5)+'(1 2;3 4)
1 2,'1 2 3
---
length error
,/""
 ^
length error
1=1;,/""
     ^
length error
(1 2;3 4 5)+'(1 2;3 4)
           ^
length error
1 2,'1 2 3
    ^

### a failure of the operand is still shown at the operand
@status 1
+/("a";1)
1 2+/:\:("a";2)
---
type error
+/("a";1)
^
type error
1 2+/:\:("a";2)
   ^
