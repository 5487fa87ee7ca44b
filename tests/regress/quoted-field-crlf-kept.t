# A CR LF inside a quoted field is part of the field's text, as the common CSV readers keep it;
# only a CR LF that ends a record is dropped.

### CR LF inside quotes kept in strings and symbols, record ends dropped
r:("ICF";,",")0:`rec_quoted_crlf.csv
r 0
_ic'r[1;1]
s:("ISF";,",")0:`rec_quoted_crlf.csv
_ic'$s[1;1]
r[1;2]
---
`n `t `v
(109 117 108 116 105 13 10 108 105 110 101
 97 13 10 13 10 98 34 13 10
 13 10)
(109 117 108 116 105 13 10 108 105 110 101
 97 13 10 13 10 98 34 13 10
 13 10)
1 2 3.0
