/ The first large result of each kind: fresh memory for every one of them.
x:10000000#0
y:10000000#1.5
+/!10000000
