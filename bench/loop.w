i:0
s:0
while[i<1000000;s+:i;i+:1]
s
