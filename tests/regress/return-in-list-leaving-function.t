# A return taken inside a list in a function body kept the flag that makes enclosing lists
# unwind after the function had returned (or after a trap caught an error that followed the
# return): later lists on the line stopped after one item, and an empty last item was handed on
# as the separator's row.

### lists after a function that returned from inside a list
\e 0
f:{(:x;2)}
(f 1; 5; 6)
(1; f 1; 5)
a:f 1; (3;4)
a:f 1; (3;)
a:f 1; #(3;)
g:{(:x+1;2)}; (g 1; g 2; 7)
---
1 5 6
1 1 5
3 4
(3;)
2
2 3 7

### lists after a trapped error that followed a return in brackets
\e 0
a:.[{i!f[:x]};,5;:]; (1;2)
*a
---
1 2
1
