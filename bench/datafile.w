/ A data file written, mapped back and summed, five times over.
x:!10000000
p:"/tmp/w-bench-datafile"
do[5; p 1: x; s:+/1: p]
r:`4: "rm -f /tmp/w-bench-datafile.l"
s
