#!/bin/sh
# What a listening interpreter shows on its own standard output while it serves: the errors of
# its handlers and of asynchronous messages, each as its own word, whatever the session's state.
# Usage: console.sh path/to/w
W=$1
. "$(dirname "$0")/../scratch.sh"

# The server's input is empty: it serves on until interrupted.
timeout -s INT -k 2 5 "$W" -b -i 0 </dev/null >server.out 2>server.err &
i=0
while [ ! -s server.out ] && [ $i -lt 250 ]; do sleep 0.02; i=$((i + 1)); done
port=$(head -n 1 server.out)

client() { "$W" -b -x "$1" 2>&1; }
client "h:3:(\`localhost;$port); h 3:\"1+\`a\"; h 4:\".w.o:{[a;q] 2+\`b}; 0\"" >/dev/null
client "r:3:(\`localhost;$port); r 4:\"1\"" >/dev/null
sleep 0.2
out=$(tail -n +2 server.out | tr '\n' '|')
check "handler and message errors" "w> type error|type error|" "$out"

# A message that cannot be read (a header announcing an empty body) closes its connection and
# leaves the console as it was: the line typed after it runs.
( sleep 1; echo '1+1' ) | timeout -s INT -k 2 5 "$W" -b -i 0 >typed.out 2>typed.err &
i=0
while [ ! -s typed.out ] && [ $i -lt 250 ]; do sleep 0.02; i=$((i + 1)); done
port=$(head -n 1 typed.out)
client "(\`localhost;$port) 4: \"\\001\\000\\000\\001\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\"" >/dev/null
i=0
while [ "$(wc -l <typed.out)" -lt 2 ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
sleep 0.2
out=$(tail -n +2 typed.out | tr '\n' '|')
check "a message that cannot be read" "w> 2|w> " "$out"
exit $failed
