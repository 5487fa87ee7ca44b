fib:{:[x<2;x;fib[x-1]+fib[x-2]]}
fib 24
