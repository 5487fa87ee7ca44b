# A symbol name holding a quote or a backslash printed them bare inside its quotes, so the
# printed form did not read back.
### names with a quote or a backslash print escaped and read back
s:`$("say \"hi\"";"a\\b";"a b";"plain")
s
s~. 5:s
`"x\"y"
---
`"say \"hi\"" `"a\\b" `"a b" `plain
1
`"x\"y"
### a quoted field of a record read as a symbol
"data_out_quoted.csv" 0: ("n,who";"1,\"say \"\"hi\"\"\"")
t:("IS";,",") 0: "data_out_quoted.csv"
t 1
---
(,1
 ,`"say \"hi\"")
