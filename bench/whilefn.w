loop:{s:0; i:0; while[i<x; s+:i; i+:1]; s}
loop 10000000
