fmt:{($x),",n",($x!97),",",$3*x}
ls:fmt'!300000
parse:{f:split[x;","]; (0$f 0; f 1; 0$f 2)}
+/{(parse x)2}'ls
