/ three least-squares solutions against 1000 vectors of 1000
i:!1000
a:{(((x*1103)+(i*7919)+x*i)!1009)%1009.0}'i
b:{@[x;y;+;50.0]}'[a;i]
h:(i;i*2)
s:h _lsq b
s:h _lsq b
s:h _lsq b
_ 0.5+1000*+/,/s
