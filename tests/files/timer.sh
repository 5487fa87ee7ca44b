#!/bin/sh
# The timer calls .w.ts while an interval is set, whether the interval came from a script run
# before the console starts or from a console line; a session that never sets one still runs.
# Usage: timer.sh path/to/w
W=$1
. "$(dirname "$0")/../scratch.sh"

out=$( (printf '.w.ts:{n+:1}\nn:0\n\\t 10\n'; sleep 1; printf '\\t 0\nn>3\n') | "$W" -b 2>&1 | tr -d '\n')
check "set at the console" "w> w> w> w> w> 1w> " "$out"

printf '.w.ts:{n+:1}\nn:0\n\\t 10\n' > start.w
out=$( (sleep 1; printf '\\t 0\nn>3\n') | "$W" -b start.w 2>&1 | tr -d '\n')
check "set by a script" "w> w> 1w> " "$out"

# The callback runs with its thread's own state: an error inside a function it calls neither
# suspends the console nor shows, and an error pending at the console stays the console's.
out=$( (printf 'f:{x+`a}\n.w.ts:{f 1}\n\\t 10\n'; sleep 0.5; printf '\\t 0\n1+1\n') | "$W" -b 2>&1 | tr -d '\n')
check "failing inside a function" "w> w> w> w> w> 2w> " "$out"

# An interval too long to count in 32 bits of microseconds: one call when it is set, then none
# within the second.
out=$( (printf '.w.ts:{n+:1}\nn:0\n\\t 4295000\n'; sleep 1; printf '\\t 0\nn\n') | "$W" -b 2>&1 | tr -d '\n')
check "a long interval" "w> w> w> w> w> 1w> " "$out"

out=$(printf '1+2\n' | "$W" -b 2>&1 | tr -d '\n')
check "never set" "w> 3w> " "$out"
exit $failed
