# _tojson wrote bytes that are not UTF-8 as they were, so the text was not valid JSON. Such a
# byte is now written as the \u00XX of its Latin-1 reading; valid UTF-8 still goes out as it is.

### bytes outside UTF-8 escaped one by one, well-formed sequences kept
`0:,_tojson "\377"
`0:,_tojson ("a\351b";`$"\200";"\303\251")
`0:,_tojson .,(`$"k\377";"\340\200\257")
---
"\u00ff"
["a\u00e9b","\u0080","é"]
{"k\u00ff":"\u00e0\u0080\u00af"}

### overlong forms, surrogates, code points past U+10FFFF and cut sequences are not UTF-8
`0:,_tojson ("\300\257";"\355\240\200";"\364\220\200\200";"\342\202";"\360\237\230")
`0:,_tojson ("\360\237\230\200";"\364\217\277\277";"\355\237\277";"\302\200")
---
["\u00c0\u00af","\u00ed\u00a0\u0080","\u00f4\u0090\u0080\u0080","\u00e2\u0082","\u00f0\u009f\u0098"]
["😀","􏿿","퟿",""]

### the escaped text reads back as the Latin-1 characters, valid texts round trip unchanged
_ic _fromjson _tojson "\377"
t:"[\"é😀\",\"\\u0001\",\"ÿ\"]"
t~_tojson _fromjson t
_tojson _fromjson t
---
195 191
1
"[\"\303\251\360\237\230\200\",\"\\u0001\",\"\303\277\"]"
