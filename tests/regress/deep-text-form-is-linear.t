# The text form of a deeply nested value grows with its depth, not with its square: the
# indentation stops growing at 64 blanks. A dictionary 16,000 deep wrote 768 million characters.

### deep dictionaries and lists have a text form of linear length
#5: {.,(`a;x;)}/[16000;1]
#5: {.,(`a;x;)}/[200000;1]
#5: {(1 2;x)}/[200000;1]
---
2174571
27198571
13997985

### the indentation stops at 64 blanks, and the text reads back as the value
x:{(1 2;x)}/[70;1]
t:5: x
|/{+/&\x=" "}'(0,1+t _ss "\n") _ t
x~. t
d:{.,(`a;x;)}/[40;1]
d~. 5: d
---
64
1
1
