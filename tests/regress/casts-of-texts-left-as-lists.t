# A cast of a list of texts gave a general list of atoms, (1;22) rather than 1 22: it did not
# match the vector, printed as a list and, cast to symbols, could not name a dictionary.

### casts of a list of texts are vectors
x:0$(,"1";"22";"333")
x
x~1 22 333
0.0$split["1.5,2,-3";","]
`$(,"a";"bc")
(`$split["east,west";","])!10 20
0$,(,"5")
---
1 22 333
1
1.5 2 -3.0
`a `bc
.((`east;10;)
  (`west;20;))
,5

### mixed results and nested lists keep their shape
(0;`)$(,"1";"ab")
0$((,"1";"2 ");(,"3";"4"))
0$()
---
(1;`ab)
(1 2
 3 4)
()
