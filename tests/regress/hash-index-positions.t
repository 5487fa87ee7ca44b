# A hash index is an integer vector of slots under a type of its own. Selecting several of its
# positions read its slots as pointers to items, and an amend walked it (or an index made of
# it) as a general list, or stored into a one-item copy of it: each is now a type error, and
# the lookup through the index is unchanged.

### a hash index selected at several positions, or used as an index
\e 0
h:_hash 10 20 30
h@0 1
h@1 2 3
1?h
1 2 3@h
(10 20 30;h)?20
---
type error
type error
type error
type error
1

### a hash index is not amended, and an index made of one amends nothing
\e 0
h:_hash 10 20 30
@[h;5;:;1]
h[0 1]:1
h[]+:1
a:(1;h)
a[1;0]:5
@[1 2 3;h;:;9]
b:!10
b[h]:1
b
(10 20 30;h)?30
---
type error
type error
type error
type error
type error
type error
0 1 2 3 4 5 6 7 8 9
2
