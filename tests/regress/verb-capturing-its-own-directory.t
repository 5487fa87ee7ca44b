# A derived verb made from a directory and stored inside it (x.o:x,) used to share the
# directory, so replacing the directory freed what the verb still held.

### the verb keeps the directory as it was; replacing the directory leaves it intact
x.o:x,
x.o 5
x:0
1
y.o:1
y.p:y,
y.p 5
y:0
2
---
(.,(`o;;)
 5)
1
(.((`o;1;)
   (`p;;))
 5)
2
