make:{:[x=0; (); (make x-1; make x-1)]}
check:{:[#x; 1+check[x 0]+check[x 1]; 1]}
total:0
d:4
while[d<17; n:_ 2^20-d; i:0; while[i<n; total+:check make d; i+:1]; d+:2]
total
