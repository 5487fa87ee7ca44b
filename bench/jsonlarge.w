/ one JSON document of 1100000 records (108 MB) read
r:"{\"id\":1,\"name\":\"item\",\"price\":12.5,\"tags\":[\"a\",\"bb\"],\"dims\":[0.25,0.5,1.5],\"ok\":true,\"note\":null}"
x:,/1100000#,r,","
t:"[",((-1)_ x),"]"
d:_fromjson t
(#d)+/{x`id}'d
