#!/bin/sh
# Writes that fail (a full device, the file-size limit), standard output that cannot be written,
# temporaries left by a writer that was killed, links, permissions and pipes: the old file
# survives, the error is shown, the process goes on or fails with status 1, never crashes.
# Usage: faults.sh path/to/w
W=$1
. "$(dirname "$0")/../scratch.sh"

# The error line of a report, without the failing text under it.
first() { printf '%s\n' "$1" | head -n 1; }

# Standard output on a full device: the run fails with "write" whichever way it ends.
out=$("$W" -x '!100000' 2>&1 >/dev/full); check "-x result" "write error|1" "$out|$?"
out=$("$W" -e '`0:"abc"' 2>&1 >/dev/full); s=$?; check "-e with \`0:" "write error|1" "$(first "$out")|$s"
out=$("$W" -x '`0:"abc"' 2>&1 >/dev/full); s=$?; check "-x with \`0:" "write error|1" "$(first "$out")|$s"
printf '`0: "abc"\n1+1\n' > script.w
out=$("$W" -f script.w 2>&1 >/dev/full); s=$?; check "-f script" "script.w:1: write error|1" "$(first "$out")|$s"
out=$(printf '!10\n' | "$W" -b 2>&1 >/dev/full); check "console" "write error|1" "$out|$?"
out=$("$W" -x '1+1' 2>&1); check "output that works" "2|0" "$out|$?"

# A full device as the target of 0: and 6:.
out=$("$W" -e '"/dev/full" 0: "x"' 2>&1); s=$?; check "0: to /dev/full" "No space left on device error|1" "$(first "$out")|$s"
out=$("$W" -e '"/dev/full" 6: "x"' 2>&1); s=$?; check "6: to /dev/full" "No space left on device error|1" "$(first "$out")|$s"

# The file-size limit: every replacing write fails with the system's message and keeps the old
# file; no temporary is left. SIGXFSZ is ignored as the shell starts w, and w ignores it too.
printf 'old\n' > text.txt
printf 'old\n' > raw.txt
"$W" -e '"data" 1: 1 2 3'
for case in '"text.txt" 0: 100000#,"abcdef"|text.txt' '"raw.txt" 6: 100000#"x"|raw.txt' \
            '"data" 1: !100000|data.l' '(,"raw.txt") 6: 100000#"y"|raw.txt' \
            '"data" 5: !100000|data.l'; do
  program=${case%|*}
  file=${case#*|}
  before=$(cksum < "$file")
  out=$( (ulimit -f 8; trap '' XFSZ; "$W" -e "$program") 2>&1)
  s=$?
  check "limit: $program" "File too large error|1|$before" "$(first "$out")|$s|$(cksum < "$file")"
done
out=$( (ulimit -f 8; "$W" -e '"data" 1: !100000') 2>&1)
s=$?
check "limit without the signal ignored" "File too large error|1" "$(first "$out")|$s"
check "no temporaries left" "" "$(ls | grep wtmp)"
out=$("$W" -x '2: "data"'); check "data file intact" "1 2 3" "$out"

# A temporary left by a writer that is gone is removed the next time its target is written; one
# of a live writer is left alone.
sleep 0 &
dead=$!
wait
printf 'partial' > "data.l.wtmp$dead"
printf 'partial' > "data.l.wtmp$$"
"$W" -e '"data" 1: 4 5'
check "stale temporary removed" "data.l.wtmp$$" "$(ls | grep wtmp)"
rm -f "data.l.wtmp$$"

# A link is followed and the file it names replaced; the old permissions stay.
printf 'old\n' > real.txt
chmod 640 real.txt
ln -s real.txt link.txt
"$W" -e '"link.txt" 0: ("new";"lines")'
check "link followed" "new lines|640" "$(cat real.txt | tr '\n' ' ' | sed 's/ $//')|$(stat -c %a real.txt)"
check "link kept" "./link.txt" "$(find . -name link.txt -type l)"

# Named pipes are read to their end, by either kind of name, and written to as before.
mkfifo pipe
printf 'a\nbc\n\nd' > pipe &
out=$("$W" -x '0:"pipe"' | tr '\n' ' '); check "pipe by string" '(,"a"  "bc"  ""  ,"d") ' "$out"
wait
seq 1 3000 > pipe &
out=$("$W" -x '(#x;*|x:0:`pipe)'); check "pipe by symbol" '(3000
 "3000")' "$out"
wait
out=$(printf 'x\ny\n' | "$W" -x '0:"/dev/stdin"' | tr '\n' ' '); check "/dev/stdin" '(,"x"  ,"y") ' "$out"

# A file cut short under a large value loaded in place: every use that reads past the cut is a
# file error, however the work is split between threads, until the value is let go.
"$W" -e '"cut" 1: !4000000'
out=$(printf 'a:1: "cut"\nr:`4: "truncate -s 1000000 cut.l"\n+/a\n+/a\na[3999999]\n*a\na:0\n+/2: "cut"\n' | "$W" -b 2>&1 | tr -d '\n')
check "cut under a loaded value" "w> w> w> file error+/a ^w> file error+/a ^w> file errorw> 0w> w> nonce errorcut.l: cut short: 1000000 bytes, too few for the 4000000 items counted at byte 0w> " "$out"

exit $failed
