/ A million queries in a million-item table: all at once, and through a hash index.
t:1000000?2000000
q:1000000?2000000
u:t*4611686018
r:t?/:q
(+/r=(t;_hash t)?/:q;+/r=u?/:q*4611686018)
