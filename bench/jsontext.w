/ a JSON text of 200000 records read, written and read again
r:"{\"id\":1,\"name\":\"item\",\"price\":12.5,\"tags\":[\"a\",\"bb\"],\"dims\":[0.25,0.5,1.5],\"ok\":true,\"note\":null}"
x:,/200000#,r,","
t:"[",((-1)_ x),"]"
d:_fromjson t
e:_fromjson _tojson d
(#e)+#_tojson e
