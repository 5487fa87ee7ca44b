# A projection sent with 3: as a definition went as its lambda alone: its bound arguments were
# lost. It goes as its printed form, floats in all their digits, and only when that form reads
# back as the same function.

### the text on the wire holds the bound arguments
p:. *`4:"$W_NET_PEER"
h:{3:x}(`localhost;p)
h 3:(`q;();{x+y}[1])
_db h 4:"last"
h 3:(`q;();:;{x+y+z}[;`a;"b\"c"])
_db h 4:"last"
h 3:(`q;();+[2])
_db h 4:"last"
h 3:(`q;();{x,y}[0.1 1.23456789])
_db h 4:"last"
---
`"q:{x+y}[1;]"
`"q:{x+y+z}[;`a;\"b\\\"c\"]"
`"q:+[2;]"
`"q:{x,y}[0.1 1.23456789;]"

### what the receiver then holds: the same function, also when sent from inside a function
l:`4:"$W_NET_SERVE"
h:{3:x}(`"127.0.0.1";. *l)
h 3:(`q;();{x+y}[1])
h 4:"5:q"
h 4:"q 5"
h 3:(`r;();{[a;b;c]a,b,c}[`x;;.((`k;1 2;);(`j;"s";))])
h 4:"r 7"
h 3:(`t;();{x*y}[1.23456789])
h 4:"1.23456789=t 1"
send:{[n] h 3:(`u;();{x-y}[n])}
send 10
h 4:"u 4"
---
"{x+y}[1;]"
6
(`x
 7
 .((`k
    1 2
    )
   (`j;"s";)))
1
6

### a projection whose printed form reads back as another function is refused, with nothing sent
p:. *`4:"$W_NET_PEER"
h:{3:x}(`localhost;p)
\e 0
h 3:"before"
h 3:(`q;();{x+y}[_n])
_db h 4:"last"
---
nyi error
no text defines {x+y}[;]: it does not read back as the same function
"before"
