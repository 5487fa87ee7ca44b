# A 4: request waited on its own connection alone: a request to the interpreter's own listening
# port, or to a peer whose handler connects back to ask before it answers, waited until the
# interrupt key. The listening sockets and the other connections are served while it waits.
# Each case ends within the runner's time limit or fails.

### a listening interpreter asks its own port
l:`4:"$W_NET_SERVE"
p:. *l
h:{3:x}(`"127.0.0.1";p)
h 4:"me:3:(`\"127.0.0.1\";",($p),"); me 4:\"6*7\""
h 4:"me 3:\"seen:1\"; me 4:\"seen\""
\e 0
h 4:"me 4:\"1+`a\""
h 4:"1"
---
42
1
type error
1

### a peer's handler connects back to the asker and asks it first
l:`4:"$W_NET_SERVE"
a:. *l
m:`4:"$W_NET_SERVE"
b:. *m
ha:{3:x}(`"127.0.0.1";a)
hb:{3:x}(`"127.0.0.1";b)
ha 4:"v:7; tob:3:(`\"127.0.0.1\";",($b),"); 0"
hb 4:"toa:3:(`\"127.0.0.1\";",($a),"); 0"
ha 4:"tob 4:\"10*toa 4:\\\"v\\\"\""
---
0
0
70
