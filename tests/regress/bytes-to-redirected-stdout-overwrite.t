# Bytes written to the standard output names must follow what was printed before them, also
# when the output is a file: opening the name anew truncated it and wrote from its start.
### bytes to the standard output and error names, redirected to one file
"data_out_stdbytes.w" 0: ("sayln \"first\"";"\"/dev/stdout\" 6: \"second\\n\"";"\"/dev/stderr\" 6: \"third\\n\"";"sayln \"fourth\"")
r:` 4: (_a 0)," -f data_out_stdbytes.w >data_out_stdbytes.txt 2>&1"
6: "data_out_stdbytes.txt"
---
"first\nsecond\nthird\nfourth\n"
