f:{x+1}
run:{a:0; i:0; while[i<x; a:f a; i+:1]; a}
run 1000000
