# An error in a line of a script included by a -f script suspended at a console reading the
# run's standard input, so the data piped to the script ran as code; it now ends the run as
# an error of the script itself does, naming the included file and line.
### the run stops with status 1, the data on standard input is not run
"data_out_inclib.w" 0: ("x:1";"y:x+`a";"z:3")
"data_out_incmain.w" 0: ("_incl \"data_out_inclib.w\"";"sayln \"not reached\"")
"data_out_incdata.txt" 0: ,"sayln \"piped data ran\""
r:` 4: (_a 0)," -f data_out_incmain.w <data_out_incdata.txt 2>&1; echo status $?"
r
---
("data_out_inclib.w:2: type error"
 "y:x+`a"
 "   ^"
 "status 1")
### an included script that runs cleanly lets the run go on
"data_out_incok.w" 0: ("a:1";"b:a+1")
"data_out_incmain2.w" 0: ("use \"data_out_incok\"";"sayln b")
` 4: (_a 0)," -f data_out_incmain2.w"
---
,,"2"
