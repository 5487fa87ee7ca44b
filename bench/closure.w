/ A function whose body holds function literals, called 200,000 times: each call meets
/ {x*x} and {x+y} again.
f:{[v] +/{x*x}'v}
g:{[v] {x+y}/v}
run:{s:0; i:0; while[i<x; s+:f 1 2 3; s+:g 4 5; i+:1]; s}
run 200000
