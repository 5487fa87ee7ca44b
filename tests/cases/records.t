# Typed columns from text records with dyadic 0:: delimiter-separated lines, a header line
# naming the columns, fixed-width records of a file or of a byte range. Fixtures rec_*;
# rec_columns.py reads a file with Python's csv module for comparison.

### delimited: one column per letter; every delimiter ends a field, an empty one is its column's null
("IFS ";",")0:`rec_plain.csv
{4:x}'("IFS ";",")0:`rec_plain.csv
("III";",")0:"rec_gap.csv"
("IFSC";",")0:"rec_gap.csv"
("II";,",")0:`rec_leading_gap.csv
---
(1 -7 0N 3
 2.5 0n 0n 1000.0
 `x `"0i" ` `"z z")
-1 -2 -4
(,1
 ,0N
 ,3)
(,1
 ,0n
 ,`"3"
 ,"")
(`a `b
 (1 0N
  2 5))

### a blank letter skips its field; string columns; a line with fewer fields gets nulls
("I S ";",")0:`rec_plain.csv
("C   ";",")0:`rec_plain.csv
("ISF ";",")0:`rec_fields.csv
---
(1 -7 0N 3
 `x `"0i" ` `"z z")
,(,"1"
  "-7"
  ""
  " 3 ")
(1 2 3 4
 `x `y `z `w
 2.5 0n 4.5 5.5)

### a line with more fields than letters is an error naming the file and line; nothing is assigned
\e 0
r:5
r:("ISF";",")0:`rec_fields.csv
r
(,"C";",")0:`rec_plain.csv
("II";,",")0:`rec_quoted.csv
---
length error
rec_fields.csv:4: 4 fields, 3 expected
5
length error
rec_plain.csv:1: 3 fields, 1 expected
length error
rec_quoted.csv:1: 3 fields, 2 expected

### the error display shows the detail line before the failing text
("ISF";",")0:`rec_fields.csv
\
---
length error
rec_fields.csv:4: 4 fields, 3 expected
("ISF";",")0:`rec_fields.csv
           ^
("ISF";",")0:`rec_fields.csv

### quoted fields hold delimiters, line breaks and doubled quotes; the quotes are not kept
("ISC";,",")0:`rec_quoted.csv
---
(`id `name `note
 (1 2 3
  `"Smith, J" `"two
lines" `plain
  ("said \"hi\""
   ""
   "a,b")))

### a byte order mark, CR LF line ends and a last line without a line end
("IS";,";")0:`rec_crlf.csv
---
(`a `b
 (1 2
  `x `y))

### malformed records: an unclosed quote, text after a closing quote, a field that is not a number
\e 0
("IS";",")0:`rec_open.csv
("IS";",")0:`rec_after.csv
("II";",")0:`rec_bad.csv
("FF";",")0:`rec_bad.csv
---
domain error
rec_open.csv:1: quote not closed
domain error
rec_after.csv:1: text after a closing quote
domain error
rec_bad.csv:1: field 2 is not an integer
domain error
rec_bad.csv:1: field 2 is not a number

### header line: the names, then columns one shorter than the file
("II ";,";")0:`rec_header.csv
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
.[0:;(("II";",");`rec_bad.csv);:]
---
domain error
type error
type error
type error
type error
type error
length error
domain error
nosuch.csv: No such file or directory
domain error
.: Is a directory
length error
length error
length error
type error
length error
type error
type error
(1
 "domain")
### a larger file reads as Python's csv module reads it, column by column (where python3 is present)
t:("ISFC";,",")0:`rec_large.csv
#*t[1]
c:{(({$x}'*x)~*y;x[1;0]~y[1;0];({$x}'x[1;1])~y[1;1];x[1;2]~y[1;2];x[1;3]~y[1;3])}
:[#`4:"command -v python3"; c[t;.,/`4:"python3 rec_columns.py rec_large.csv"]; 1 1 1 1 1]
---
400
1 1 1 1 1

### plain records, read the quick way, read as the general reading does (a quoted record forces it)
t:("1,2.5,ab";"-0,-0.0,";"007,.5,x y";"123456789012345678,9007199254740992,z";"1234567890123456789,9007199254740993,w";",,";"5,1.,q";"0N,0n,n";"-,-,-";"+1,+1.5,p";" 2,3 ,s";"1x,2y,t";"12,1e3,e")
t:t,("3,1234567.1234567890123,m";"4,0.0000000000000000000001,u";"4,1.5.5,v";"7,8,9,";"";"8,9";"9,.,dot";"1,2,a\r";"-0N,-0i,x";"99999999999999999999,1,a";"1,123456789012345678901,a";"1,2,a\000b";"3,4,";"5,";"6")
p:{[n;x] n 0: x; .[0:;(("IFC";",");n);:]}
quick:p["data_out_fastrec.csv"]',:'t
general:p["data_out_slowrec.csv"]'{(x;"0,0,\"q\"")}'t
quick~{:[x 0;x;(0;(-1_)'x 1)]}'general
+/quick@\:0
---
1
5
