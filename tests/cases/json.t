# JSON: _fromjson reads a text into dictionaries, vectors, lists, strings and nil; _tojson writes
# a value's text. The text is outside input: every fault is an error naming its byte.

### objects are dictionaries; arrays of numbers are vectors, other arrays general lists
d:_fromjson "{\"i\":[1,-2,3],\"f\":[1,2.5,-1e3],\"s\":[\"a\",\"bc\"],\"b\":[true,false],\"m\":[1,\"x\",null,[]],\"e\":[],\"o\":{},\"u\":\"\\u00e9\\t\\\"\"}"
!d
{4:x}'d[]
d`i
d`f
d`b
{4:x}'d`m
_ic d`u
(_fromjson "{\"a\":1,\"b\":2,\"a\":3}")[]
---
`i `f `s `b `m `e `o `u
-1 -2 0 -1 0 0 5 -3
1 -2 3
1 2.5 -1000.0
1 0
1 -3 6 0
195 169 9 34
3 2

### a value at the top may be any JSON value; integers past 64 bits are floats, the largest is 0I
(_fromjson "0.5";_fromjson " -7 ";_fromjson "\"\"";4:_fromjson "null";_fromjson "true")
_fromjson "[18446744073709551615,9223372036854775807]"
_fromjson "[1,9223372036854775807]"
---
(0.5
 -7
 ""
 6
 1)
1.844674e+19 9.223372e+18
1 0I

### writing: nulls and infinities are null, floats keep a point, texts are escaped
_tojson (0N;0I;-0I;0n;0i;-0i;-0.0;0.1;1e300;123456789.0;1e-7)
_tojson ("a";`b;`c`d;"";!0;0#0.0;();.())
_tojson "q\"\\\n\r\t\001\177"
_tojson .((`a;1 2);(`b;.,(`c;_n)))
---
"[null,9223372036854775807,-9223372036854775807,null,null,null,-0.0,0.1,1e+300,123456789.0,1e-07]"
"[\"a\",\"b\",[\"c\",\"d\"],\"\",[],[],[],{}]"
"\"q\\\"\\\\\\n\\r\\t\\u0001\177\""
"{\"a\":[1,2],\"b\":{\"c\":null}}"

### round trips: a text read and written again is the same; a value without symbols or character atoms comes back as it was
t:"{\"a\":[1,2.5,\"x\",null,{\"b\":[]}],\"c\":\"\\u0001\",\"d\":[[1,2],[3.5]]}"
t~_tojson _fromjson t
v:(1;2.5;"ab";,"c";(1 2;3.5 4;());.((`k;,"v");(`n;_n);(`d;.,(`e;0 1))))
v~_fromjson _tojson v
_fromjson _tojson (`sym;"c")
---
1
1
("sym"
 ,"c")

### bad texts are parse errors naming the byte where they go wrong, and leave the text as it was
\e 0
s:"[1,2"
_fromjson s
s
_fromjson "  [1, tru]"
_fromjson "{\"a\" 1}"
_fromjson "[1,2]x"
_fromjson "[1,,2]"
_fromjson "[1,[2,{\"a\":[1,2,3e]}]]"
_fromjson ""
_fromjson "[\"\377\"]"
---
parse error
JSON at byte 4: JSON document ended early in the middle of an object or array.
"[1,2"
parse error
JSON at byte 6: Problem while parsing an atom starting with the letter 't'
parse error
JSON at byte 5: The JSON document has an improper structure: missing or superfluous commas, braces, missing keys, etc.
parse error
JSON at byte 5: text after the value
parse error
JSON at byte 3: The JSON document has an improper structure: missing or superfluous commas, braces, missing keys, etc.
parse error
JSON at byte 16: Problem while parsing a number
parse error
JSON: Empty: no JSON found
parse error
JSON: The input is not valid UTF-8

### nesting past 512 is refused both ways; types that have no JSON are type errors
\e 0
#_fromjson (500#"["),500#"]"
_fromjson (600#"["),600#"]"
_fromjson (100000#"["),100000#"]"
#_tojson {,x}/[500;1]
_tojson {,x}/[600;1]
_tojson (1;{x})
_fromjson 12
_fromjson `a
---
1
parse error
JSON: nested deeper than 512
parse error
JSON: nested deeper than 512
1001
stack error
a value nested deeper than 512
type error
a function has no JSON text
type error
type error

### keys: one symbol per distinct key however many records repeat it, past the cache of keys too; a key ends at a NUL
r:_fromjson "[",(-1_,/{"{\"k",($x),"\":",($x),",\"same\":",($x),"},"}'!3000),"]"
(#r;#?,/{!x}'r;+/{x`same}'r;(r[2999])[`k2999])
o:_fromjson "{",(-1_,/{"\"k",($x!40),"\":",($x),","}'!100),"}"
(#!o;o`k0;o`k39)
_fromjson "{\"a\\u0000b\":1,\"a\\u0000c\":2,\"b\":3}"
---
3000 3001 4498500 2999
40 80 79
.((`a;2;)
  (`b;3;))

### a large text reads as a small one does, in its block or mapped from a file
t:"[",(-1_,/40000#,"{\"id\":7,\"name\":\"item\",\"dims\":[0.25,0.5],\"ok\":true,\"tags\":[\"a\",null]},"),"]"
d:_fromjson t
(#t;#d;+/{x`id}'d;+/,/{x`dims}'d;(_tojson d)~_tojson _fromjson _tojson d)
d[39999]~_fromjson "{\"id\":7,\"name\":\"item\",\"dims\":[0.25,0.5],\"ok\":1,\"tags\":[\"a\",null]}"
"data_out_json" 1: t
(_fromjson 1: "data_out_json")~d
&~{"data_out_json" 1: s:"\"",(x#"a"),"\""; (_fromjson 1: "data_out_json")~_fromjson s}'4040+!60
---
(2760001;40000;280000;30000.0;1)
1
1
!0
