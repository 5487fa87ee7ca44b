# Under a limit on address space OpenBLAS's threads, each wanting a buffer of its own, retried
# their allocations for ever: the first inverse hung.

### an inverse and a product under a 2 GB limit
@ulimit-v 2000000
_inv (1 2.0;3 4.0)
(2 2#1 2 3 4.0) _mul 2 2#1 0 0 1.0
---
(-2 1.0
 1.5 -0.5)
(1 2.0
 3 4.0)
