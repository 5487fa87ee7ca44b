# Long vectors split between worker threads give the results of the work done piece by piece
# or item by item, with any number of threads (the checks live in fixtures/vectors.w and
# leave one table of flags per kind of work: verbs, folds, mathematics, grades, finds).
### long vectors, threads as the machine has
@args -b vectors.w
results 0
results 1
results 2
results 3
results 4
---
(1 1 1 1 1 1 1
 1 1 1 1 1 1 1)
(1 1 1 1 1 1
 1 1 1 1 1 1)
(1 1 1 1
 1 1 1 1)
(1 1 1 1 1 1
 1 1 1 1 1 1
 1 1 1 1 1 1)
(1 1 1 1 1
 1 1 1 1 1)
### long vectors, one thread
@args -b vectors.w
@env WEXL_THREADS=1
&/,//results
---
1
### long vectors, three threads
@args -b vectors.w
@env WEXL_THREADS=3
&/,//results
---
1
### a setting that is not a count of threads is ignored
@env WEXL_THREADS=none
+/!100000
---
4999950000
### find through a hash index, every query at once and one by one
x:10 20 30 20 0N
h:_hash x
q:20 40 0N 10
r:(x;h)?/:q
r
r~{[v] (x;h)?v}'q
(x;h)?/:1.0 20.0
c:"abcab"
(c;_hash c)?/:"bzc"
s:`b`a`b
(s;_hash s)?/:`a`c`b
(s;_hash s)?/:"ab"
---
1 5 4 0
1
5 5
1 5 2
1 3 0
3 3
