# A colon that assigns nothing (after a derived verb) splits the statement there; the part to its
# right that ends in a verb had no argument, and the executor applied the verb to the
# separator's row as if it were a value.

### a part ending in a verb after a colon forms a derived verb
\e 0
-' : 1+
-' : 1!-'
+/ : 2*
1+-' : 2+
a:-' : 3-
#a
- : 1+
---
-[:[1+;];]
type error
:[2*;]
type error
1
-:1+
