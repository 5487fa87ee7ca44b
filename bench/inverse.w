/ three inverses of a 1000 x 1000 float matrix
i:!1000
a:{(((x*1103)+(i*7919)+x*i)!1009)%1009.0}'i
b:{@[x;y;+;50.0]}'[a;i]
v:_inv b
v:_inv b
v:_inv b
_ 0.5+1e6*+/,/v
