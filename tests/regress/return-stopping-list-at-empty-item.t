# A return taken inside a list stops the lists around it at the statement they are on, and they
# hand on that statement's value. An empty statement or a bare verb there was handed on as the
# executor's raw item, not as a value, and the verb applied to it read it as an object.

### a list stopped at an empty item or a bare verb hands on nil or a derived verb
\e 0
.((_n`a;);:1)
d:.((_n`a;);:1)
_n~((_n`a;);:1)
((_n`a;-);:1)
4: ((_n`a;-);:1)
{((_n`a;+:);:x)}5
---
.[;]
1
-
7
+:
