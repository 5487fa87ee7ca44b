# _ssr and _rxr in brackets with a missing argument gave nil and no error (the first missing),
# or a projection of _ssr's defining lambda (a later one), where _ss[;"a"] projects the verb.

### three-argument reserved verbs project on a missing argument
p:_ssr[;"a";"b"]
p
p "banana"
p'("aa";"ca")
_ssr["banana";;"b"] "n"
_ssr[;;"b"]["banana";"n"]
_rxr["banana";"a";]
---
_ssr[;"a";"b"]
"bbnbnb"
("bb"
 "cb")
"bababa"
"bababa"
_rxr["banana";"a";]
