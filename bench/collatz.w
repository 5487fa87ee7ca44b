steps:{n:x; c:0; while[n>1; :[n!2; n:1+3*n; n:_ n%2]; c+:1]; c}
best:{m:0; b:0; i:1; while[i<x; s:steps i; if[s>m; m:s; b:i]; i+:1]; b,m}
best 300000
