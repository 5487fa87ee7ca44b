/ Grading ten million integers spread over the whole 64-bit range.
x:(10000000?4000000000)*2305843009
g:<x
(g@0;g@9999999;&/~(1_ x@g)<-1_ x@g)
