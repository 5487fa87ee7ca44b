#!/bin/sh
# Appends from several processes at once, and appenders killed part way: every append lands
# whole and after the others, a killed data-file append is whole or absent, a killed text
# append stopped by a catchable signal is whole, and the next append and read go on from there.
# Usage: appends.sh path/to/w
W=$1
. "$(dirname "$0")/../scratch.sh"

# Three text appenders, each writing its own letter's lines: nothing lost, no line mixed.
for c in a b c; do
  printf 'do[400; (,"f.txt") 6: (97#"%s"),"\\n"]\n' $c > "$c.w"
done
"$W" -b a.w </dev/null >/dev/null & "$W" -b b.w </dev/null >/dev/null & "$W" -b c.w </dev/null >/dev/null; wait
check "text appends: size" "117600" "$(wc -c < f.txt | tr -d ' ')"
check "text appends: whole lines" "400 400 400" "$(sort f.txt | uniq -c | awk '{printf "%s%s", s, $1; s=" "}')"

# Three data-file appenders on a file that does not exist yet: the first makes it, the others
# append to it, and the counts add up.
printf 'do[300; "d" 5: 1 2]\n' > d.w
"$W" -b d.w </dev/null >/dev/null & "$W" -b d.w </dev/null >/dev/null & "$W" -b d.w </dev/null >/dev/null; wait
check "data appends" "1800 2700|14432" "$("$W" -x '(#x),+/x:2: "d"')|$(wc -c < d.l | tr -d ' ')"
# The same with lists, whose end each appender finds again after the others have appended.
printf 'do[200; "lst" 5: ,(1;"ab")]\n' > l.w
"$W" -e '"lst" 1: ()'
"$W" -b l.w </dev/null >/dev/null & "$W" -b l.w </dev/null >/dev/null & "$W" -b l.w </dev/null >/dev/null; wait
check "list appends" "600 1|(1\"ab\")" "$("$W" -x 'x:2: "lst"; (#x),#?x')|$("$W" -x '*2: "lst"' | tr -d '\n ')"
for round in 1 2 3; do
  rm -f n.l
  for k in 1 2 3 4; do "$W" -e "\"n\" 5: ,$k" & done; wait
  check "made by one of four, round $round" "4 10" "$("$W" -x '(#x),+/x:2: "n"')"
done

# A reader beside an appender sees whole appends only.
"$W" -e '"seen" 1: !0'
printf 'v:!1000\ndo[3000; "seen" 3: v]\n' > s.w
"$W" -b s.w </dev/null >/dev/null & pid=$!
out=$("$W" -x 'r:!0; do[200; x:1: "seen"; r,:(#x)!1000]; ?r')
wait $pid
check "loads beside an appender" ",0" "$out"

# A data-file appender killed at odd moments: the file always loads, holds whole appends only,
# and takes the next append.
"$W" -e '"kill" 1: !0'
printf 'v:!10000\ndo[100000; "kill" 3: v]\n' > k.w
for delay in 0.02 0.04 0.06 0.08 0.1 0.12; do
  "$W" -b k.w </dev/null >/dev/null & pid=$!
  sleep $delay
  kill -9 $pid; wait $pid 2>/dev/null
  out=$("$W" -x 'x:2: "kill"; ((#x)!10000;(+/x)!49995000)')
  check "killed data append, after $delay s" "0 0" "$out"
done
before=$("$W" -x '#2: "kill"')
check "append after the kills" "$((before + 3))|$((32 + 8 * (before + 3)))" "$("$W" -x '"kill" 5: 7 8 9')|$(wc -c < kill.l | tr -d ' ')"

# A text appender stopped by SIGTERM or SIGINT mid-run: every append of 64 kilobytes is whole.
printf 'v:(65535#"t"),"\\n"\ndo[100000; (,"t.txt") 6: v]\n' > t.w
for sig in TERM INT HUP; do
  "$W" -b t.w </dev/null >/dev/null 2>&1 & pid=$!
  sleep 0.1
  kill -$sig $pid; wait $pid 2>/dev/null
  check "text append stopped by $sig" "0" "$(( $(wc -c < t.txt) % 65536 ))"
done

# SIGKILL cannot be held off: a text append it cuts leaves its first part as the last line,
# which a read returns as it is and the next append follows.
"$W" -b t.w </dev/null >/dev/null & pid=$!
sleep 0.1
kill -9 $pid; wait $pid 2>/dev/null
"$W" -e '(,"t.txt") 6: "\nend\n"'
check "read after a killed text append" '"end"' "$("$W" -x '*|0: "t.txt"')"

exit $failed
