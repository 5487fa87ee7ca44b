# A derived verb formed from a statement whose items evaluate to a bare verb keeps that verb as
# it is; it was taken for an object when checked for a directory to copy.

### forms whose operand is a verb
\e 0
d:.(( `i``l);)`b$
d:(`_();(`_iscl);)a ``b$
1+1
---
domain error
2
