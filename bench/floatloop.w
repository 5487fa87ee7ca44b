run:{s:0.0; i:0; while[i<x; s+:i*0.5; i+:1]; s}
run 1000000
