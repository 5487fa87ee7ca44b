# A listening interpreter, started by tests/net/serve.sh on a free loopback port: the launcher
# prints the port and the name of the file that gets the server's standard error. The cases
# talk to it from a second interpreter (and from tests/net/peer.cpp as a misbehaving client).
# The handlers are the globals s, g, c and o, so the cases keep clear of those names. Another
# connection's request may be served before the server sees a closed one: a case waits for .w.c.

### asynchronous sets, synchronous gets, values of every kind, errors coming back as errors
l:`4:"$W_NET_SERVE"
p:. *l
h:{3:x}(`"127.0.0.1";p)
h 3:"a:42"
h 4:"a"
v:(1;`a;2.5 3;"xy";.((`a;1;);(`b;"xy";));_n;-7 8;`c`de)
h 4:(`v;();:;v)
(h 4:"v")~v
\e 0
h 4:"1+`a"
h 4:"{x}"
h 4:"nosuch"
h 4:"a+1"
3:h
---
42
`v
1
type error
syntax error
value error
43

### handlers: .w.s and .w.g take the values (a one-character text as a string), .who is the sender's handle, .w.c runs when one leaves
l:`4:"$W_NET_SERVE"
p:. *l
h:{3:x}(`"127.0.0.1";p)
k:{3:x}(`"127.0.0.1";p)
h 4:".w.s:{log::log,,x}; log:(); left:0; .w.c: \"left+:1\"; 0"
h 3:"1+1"
h 3:(`f;();{x*10})
h 3:"7"
h 4:"0"
k 3:"2+2"
k 4:"log"
3:k
h 4:"0"
i:0; while[(i<500)&0=h 4:"left"; sleep 10; i+:1]
h 4:"left"
h 4:".w.g:{(.who;x)}; 0"
a:h 4:"x"
b:({3:x}(`"127.0.0.1";p)) 4:`y
(a[1];b[1];a[0]=b[0])
---
0
0
("1+1"
 `"f:{x*10}"
 ,"7"
 "2+2")
0
1
0
("x";`y;0)

### a callback: while the client waits, the server sends to it and asks it, and answers last
l:`4:"$W_NET_SERVE"
p:. *l
h:{3:x}(`"127.0.0.1";p)
h 4:"(.who) 4: \"6*7\""
h 4:"(.who) 3: \"cb:1\"; 5"
cb
h 4:"(.who) 4: \"(.who) 4: 2+2\""
\e 0
h 4:"(.who) 4: \"1+`a\""
h 4:"1"
---
42
5
1
4
type error
1

### .w.o sees the address and port of each new connection and refuses it by returning 0
l:`4:"$W_NET_SERVE"
p:. *l
h:{3:x}(`"127.0.0.1";p)
h 4:"n:0; .w.o:{[a;q] n::n+1; seen::(a;q); :[n=2;0;1]}; 0"
k:{3:x}(`"127.0.0.1";p)
k 4:"1"
m:h 4:"seen"
(m[0];m[1]>0)
r:{3:x}(`"127.0.0.1";p)
\e 0
r 4:"1"
h 4:".w.o:{[a;q] 1+`a}; 0"
r:{3:x}(`"127.0.0.1";p)
r 4:"1"
h 4:".w.o:_n; n"
r:{3:x}(`"127.0.0.1";p)
r 4:"1"
---
0
1
(`"127.0.0.1";1)
domain error
0
domain error
2
1

### a peer that announces too much, sends what cannot be read or dies mid-message loses only its connection
l:`4:"$W_NET_SERVE"
p:. *l
h:{3:x}(`"127.0.0.1";p)
q:`4:"$W_NET_PEER client ",($p)," half"
q:`4:"$W_NET_PEER client ",($p)," huge"
q:`4:"$W_NET_PEER client ",($p)," garbage"
`4:"for i in 1 2 3 4 5 6 7 8 9 10; do [ $(wc -l < ",(l 1),") -ge 3 ] && break; sleep 0.1; done; sed 's/.* port [0-9]*: //' ",l 1
h 4:"1+1"
---
("closed in the middle of a message"
 "message of 1099511627776 bytes refused"
 "a message that cannot be read")
2

### a hundred clients sending at once lose nothing and keep their order
l:`4:"$W_NET_SERVE"
p:. *l
`4:"$W_NET_PEER client ",($p)," flood 100 50"
h:{3:x}(`"127.0.0.1";p)
h 4:"#a99"
---
,"0 of 100 connections lost or reordered messages"
50

### listening needs a port, and a host that resolves
@stderr
@args -b -i 99999
@status 1
---
conn: cannot listen on 99999: not [host:]port

### \i listens, \i 0 stops, \i alone shows the port listened on, nothing when none
@stderr
\i 99999
\i 192.0.2.1:5
\i 0
\i
1+1
---
2
conn: cannot listen on 99999: not [host:]port
conn: cannot listen on 192.0.2.1:5: Cannot assign requested address
