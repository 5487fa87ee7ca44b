# A CR that was the last byte of a delimited file stayed in the last field ("b\r"), or, after
# a closing quote, was taken for text after it. It ends the line as a CR before an LF does, on
# the quick path and the general one (a file with quotes), on one thread and on several.

### a final CR ends the last line: numbers, texts, symbols, quoted fields, an empty last field
`data_out_cr_plain.csv 0: "1,a\n2,b\r"
`data_out_cr_numbers.csv 0: "1,2.5\n3,4\r"
`data_out_cr_empty.csv 0: "1,a\n2,\r"
`data_out_cr_quoted.csv 0: "1,\"a\"\n2,\"b\"\r"
`data_out_cr_only.csv 0: "1,a\n\r"
`data_out_cr_header.csv 0: "x,y\r"
("IC";",")0:`data_out_cr_plain.csv
("IS";",")0:`data_out_cr_plain.csv
("IF";",")0:`data_out_cr_numbers.csv
("IC";",")0:`data_out_cr_empty.csv
("IC";",")0:`data_out_cr_quoted.csv
("IS";",")0:`data_out_cr_only.csv
("SS";,",")0:`data_out_cr_header.csv
---
(1 2
 (,"a"
  ,"b"))
(1 2
 `a `b)
(1 3
 2.5 4.0)
(1 2
 (,"a"
  ""))
(1 2
 (,"a"
  ,"b"))
(1 0N
 `a `)
(`x `y
 (0#`;0#`))

### files cut into chunks: the last chunk's final CR, on several threads
@env WEXL_THREADS=4
`data_out_cr_big.csv 0: (,/100000#,"12345,abcdef\n"),"7,xy\r"
`data_out_cr_bigq.csv 0: (,/100000#,"12345,\"ab\"\n"),"7,\"xy\"\r"
r:("IC";",")0:`data_out_cr_big.csv
(#r 0;*|r 0;*|r 1)
r:("IS";",")0:`data_out_cr_big.csv
*|r 1
r:("IC";",")0:`data_out_cr_bigq.csv
(#r 0;*|r 0;*|r 1)
---
(100001
 7
 "xy")
`xy
(100001
 7
 "xy")

### the same on one thread
@env WEXL_THREADS=1
`data_out_cr_big1.csv 0: (,/100000#,"12345,abcdef\n"),"7,xy\r"
`data_out_cr_bigq1.csv 0: (,/100000#,"12345,\"ab\"\n"),"7,\"xy\"\r"
r:("IC";",")0:`data_out_cr_big1.csv
(#r 0;*|r 0;*|r 1)
r:("IS";",")0:`data_out_cr_big1.csv
*|r 1
r:("IC";",")0:`data_out_cr_bigq1.csv
(#r 0;*|r 0;*|r 1)
---
(100001
 7
 "xy")
`xy
(100001
 7
 "xy")
