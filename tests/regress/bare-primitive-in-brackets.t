# Brackets holding only a primitive (f[:]) gave the primitive's table row where a value was
# expected, and the executor read it as an object.

### a lone primitive in brackets is passed as a verb
f:{x}
f[:]
{x}[+]
f[:`;]
1
---
:
+
1
