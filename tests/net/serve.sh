#!/bin/sh
# Starts a w listening on a free loopback port, in the background for a while (W_NET_LIFE
# seconds: a server serves on after its input ends, so it is interrupted then); prints the port,
# then the name of the file that gets its standard error. Arguments go to w.
dir=${W_NET_TMP:-${TMPDIR:-/tmp}}
mkdir -p "$dir"
# Servers killed with their case leave their files behind: clear out old ones.
find "$dir" -name "serve.*" -mmin +10 -delete 2>/dev/null
out=$(mktemp "$dir/serve.XXXXXX") || exit 1
err="$out.err"
life=${W_NET_LIFE:-8}
( timeout -s INT -k 2 "$life" "$W_NET_W" -b -i 0 "$@" >"$out" 2>"$err"; rm -f "$err" ) </dev/null >/dev/null 2>&1 &
i=0
while [ ! -s "$out" ] && [ $i -lt 250 ]; do sleep 0.02; i=$((i + 1)); done
head -n 1 "$out"
rm -f "$out"
echo "$err"
