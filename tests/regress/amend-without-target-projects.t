# An amend written without its target, @[;i;f;y] or .[;p;f;y], was a valence error instead of a
# function of the target, as a verb with its left argument missing is.

### amends without their target, applied later and under each
p:@[;1;:;9]
p
p 1 2 3
p'(1 2;3 4 5)
@[;0;-:]'(1 2;3 4)
.[;(0;1);+;10] (1 2;3 4)
@[1 2 3;;:;9]
---
@[;1;:;9]
1 9 3
(1 9
 3 9 5)
(-1 2
 -3 4)
(1 12
 3 4)
9 9 9
