sieve:{v:x#1; v[0 1]:0; i:2; while[i*i<x; if[v i; j:i*i; while[j<x; v[j]:0; j+:i]]; i+:1]; +/v}
sieve 3000000
