/ five products of 1000 x 1000 float matrices
i:!1000
a:{(((x*1103)+(i*7919)+x*i)!1009)%1009.0}'i
p:a _mul a
p:p _mul a
p:a _mul p
p:a _mul a
p:p _mul a
_ 0.5+1e-6*+/,/p
