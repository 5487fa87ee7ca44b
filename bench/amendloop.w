/ A[i]:y in a loop inside a function, a million times.
f:{[n] v:n#0; i:0; while[i<n; v[i]:i*2; i+:1]; +/v}
f 1000000
