# Typed columns from text records with dyadic 0:: delimiter-separated lines, a header line
# naming the columns, fixed-width records of a file or of a byte range. Fixtures rec_*.

### delimited: one column per letter; runs of delimiters are one, cells a row lacks are nulls
("IFS";",")0:`rec_plain.csv
{4:x}'("IFS";",")0:`rec_plain.csv
("III";",")0:"rec_gap.csv"
---
(1 -7 0N 3
 2.5 0i 0n 1000.0
 `x `yy ` `"z z")
-1 -2 -4
(,1
 ,3
 ,0N)

### a blank letter skips its field; string columns; fewer letters than fields
("I S";",")0:`rec_plain.csv
(,"C";",")0:`rec_plain.csv
(," ";",")0:`rec_plain.csv
---
(1 -7 0N 3
 `x `yy ` `"z z")
,(,"1"
  "-7"
  ""
  " 3 ")
()

### header line: the names, then columns one shorter than the file
("II";,";")0:`rec_header.csv
("IS C";";;")0:`rec_header.csv
("II";,";")0:`text_empty.txt
---
(`a `b
 (1 3
  2 4))
(`a `b `
 (1 3
  `"2" `"4"
  (""
   "")))
(0#`
 (!0;!0))

### fixed width: lines of exactly the record width ended by CR or LF, fields kept unpadded
("IC";2 3)0:`rec_fixed.txt
("I S";2 1 2)0:"rec_fixed.txt"
("S";5)0:`rec_fixed.txt
(,"F";,4)0:`rec_float.txt
---
(12 56 0N
 ("abc"
  "fgh"
  "xyz"))
(12 56 0N
 `bc `gh `yz)
,`"12abc" `"56fgh" `"  xyz"
,1.5 0n -20.0

### fixed width over a byte range: clamped to the file, floats truncated
("IC";2 3)0:(`rec_fixed.txt;0;6)
("IC";2 3)0:(`rec_fixed.txt;0.9;5.9)
("IC";2 3)0:(`rec_fixed.txt;11;1000)
("IC";2 3)0:(`rec_fixed.txt;1000;10)
("IC";2 3)0:(`rec_fixed.txt;-4;-1)
---
(,12
 ,"abc")
(!0;())
(56 0N
 ("fgh"
  "xyz"))
(!0;())
(!0;())

### errors: operands, letters, widths, ranges, files; a field that is not a number
\e 0
(,"I";",";1)0:`rec_plain.csv
1 2 0:`rec_plain.csv
("IX";",")0:`rec_plain.csv
(1 2;",")0:`rec_plain.csv
("II";",")0:1
("II";",")0:(`rec_plain.csv;0;1)
("II";"")0:`rec_plain.csv
("II";",")0:`nosuch.csv
("II";",")0:"."
("IC";2)0:`rec_fixed.txt
("IC";2 0)0:`rec_fixed.txt
("";!0)0:`rec_fixed.txt
("IC";2.5 3)0:`rec_fixed.txt
("IC";2 3)0:(`rec_fixed.txt;1)
("IC";2 3)0:(`rec_fixed.txt;`a;1)
("IC";2 3)0:(1;0;1)
("II";",")0:`rec_bad.csv
.[0:;(("II";",");`rec_bad.csv);:]
---
domain error
type error
type error
type error
type error
type error
length error
No such file or directory error
domain error
length error
length error
length error
type error
length error
type error
type error
domain error
(1
 "domain")
