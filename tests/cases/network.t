# Connections to another interpreter: the peer (tests/net/peer.cpp) prints its port, answers
# requests by a small script and otherwise sends back the bytes it received, so the cases can
# check what went over the wire. Each peer serves the given number of connections, then exits.

### a request goes out as header and wire form; the answer comes back as a value
p:. *`4:"$W_NET_PEER"
h:{3:x}(`localhost;p)
4:h
r:h 4:"1+2"
_ic 16#r
_db r
d:.((`a;1;);(`b;"xy";))
v:(1;`a;2.5 3;"xy";d;_n;-7 8;`c`de)
(_db h 4:v)~v
3:h
---
1
1 0 0 0 0 0 0 1 20 0 0 0 0 0 0 0
"1+2"
1

### the peer's answers: an error, a wrong shape, the other byte order, one byte at a time
p:. *`4:"$W_NET_PEER"
h:{3:x}(`localhost;p)
h 4:"swap"
_db h 4:"pieces"
\e 0
h 4:"err"
h 4:"bad"
h 4:"1"
3:h
---
7
"pieces"
type error
nonce error
"\001\000\000\000\000\000\000\001\020\000\000\000\000\000\000\000\003\000\000\000\000\000\000\0001\000\000\000\000\000\000\000"

### messages the peer sends while a request waits are evaluated first, or given to .w.s and .w.g
p:. *`4:"$W_NET_PEER"
h:{3:x}(`localhost;p)
h 4:"async"
a
h 4:"request"
b
.w.s:{s::x}
.w.g:{g::x}
a:0
b:0
h 4:"async"
h 4:"request"
(a;b;s;g)
---
"done"
5
"done"
2
"done"
"done"
(0
 0
 "a:5"
 "b:1+1")

### asynchronous sends: text as it is, a function as the text that defines it
p:. *`4:"$W_NET_PEER"
h:{3:x}(`localhost;p)
h 3:"x:1"
m:h 4:"last"
(_ic 8#m;_db m)
h 3:(`f;();{x+1})
_db h 4:"last"
h 3:(`g;();:;{x*2})
_db h 4:"last"
h 3:(`g;();+)
_db h 4:"last"
---
(1 0 0 0 0 0 0 0
 "x:1")
`"f:{x+1}"
`"g:{x*2}"
`"g:+"

### wrong operands
p:. *`4:"$W_NET_PEER"
h:{3:x}(`localhost;p)
\e 0
h 3:42
h 3:`a
h 3:(`f;1;{x})
h 4:{x}
3:"x"
3:(`a;`b)
3:(`a;1;2)
3:1 2
3:0
1 2 3:"x"
1 2 4:"x"
1+1
---
nyi error
nyi error
nyi error
syntax error
type error
type error
type error
type error
domain error
type error
type error
2

### a peer that closes, mid-message or not, or sends what cannot be read, ends the connection
@stderr
p:. *`4:"$W_NET_PEER 4"
.w.c:"closed+:1"
closed:0
\e 0
h:{3:x}(`localhost;p)
h 4:"half"
h:{3:x}(`localhost;p)
h 4:"close"
h:{3:x}(`localhost;p)
h 4:"garbage"
h:{3:x}(`localhost;p)
h 4:"huge"
closed
3:h
h 4:"x"
---
domain error
domain error
domain error
domain error
4
domain error
domain error
conn: message of 1099511627776 bytes refused
conn: send error: Bad file descriptor

### no one listening
@stderr
\e 0
3:(`"127.0.0.1";1)
(`"127.0.0.1";1) 4:"GET /"
---
client connect(): 111
domain error
domain error
conn: failed to connect (111)
conn: cannot connect to 127.0.0.1 port 1 (111)

### one text exchange: the text and an empty line go out, the reply is read until the peer closes
p:. *`4:"$W_NET_PEER 4"
(`localhost;p) 4:"GET /a HTTP/1.0"
r:(`localhost,`$$p) 4:"GET /big"
#r
(`localhost;p) 4:"GET /one"
4:(`localhost;p) 4:"GET /none"
\e 0
(`localhost;100000) 4:"ab"
(`localhost;-1) 4:"ab"
(`localhost;p) 4:`ab
(`localhost;p) 4:"a"
---
"HTTP/1.0 200 OK\r\n\r\nGET /a HTTP/1.0\r\n\r\n"
30000
"!"
6
write error
type error
type error
type error

### a reply sent slowly in pieces comes whole; a quiet peer ends the wait; a limit refuses more
p:. *`4:"$W_NET_PEER 5"
r:(`localhost;p;2) 4:"GET /slow"
(#r;r[0 9999 10000 399999])
(`localhost;p;0.3) 4:"GET /quiet"
\e 0
(`localhost;p;0.3) 4:"GET /silent"
(`localhost;p;5;100000) 4:"GET /slow"
#(`localhost;p;5;400000) 4:"GET /big"
(`localhost;p;0) 4:"GET /big"
(`localhost;p;`a) 4:"GET /big"
(`localhost;p;1;0) 4:"GET /big"
(`localhost;p;1;1.5) 4:"GET /big"
---
(400000
 "aabn")
"partial"
timeout error
wsfull error
30000
domain error
type error
domain error
type error
