# The texts the printer writes for nulls and infinities read back, through the casts, as the
# values they were written for; 0n cast to an integer was 0I and "nan" cast to a float -0i.

### each printed null and infinity casts back to itself
{x~0$5:x}'(0N;-0I;0I;0;-7)
{x~0.0$5:x}'(0n;-0i;0i;0.0;2.5)
---
1 1 1 1 1
1 1 1 1 1

### the float texts cast to integers, and the C library's texts to floats
0$("0n";"-0n";"0i";"-0i")
0.0$("nan";"-nan";"NAN";"inf";"-inf";"infinity")
---
0N 0N 0I -0I
0n 0n 0n 0i -0i 0i
