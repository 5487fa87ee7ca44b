#!/usr/bin/env bash
# Times each bench/*.w program as a whole process: checks its output against the .out file,
# takes the median of several runs, and shows the saved baseline, CPython and Lua beside it.
#   bench/run.sh [runs]            compare with bench/baseline.txt
#   bench/run.sh --save [runs]     record the medians as the new baseline
set -euo pipefail
cd "$(dirname "$0")"
save=0
if [ "${1:-}" = "--save" ]; then save=1; shift; fi
runs=${1:-5}
w=../build/w
[ -x "$w" ] || { echo "build first: make" >&2; exit 2; }
# The system's CPython, as the shared harness uses: a python3 first on PATH may be a slower build.
py_bin=${PYTHON:-$(command -v /usr/bin/python3 || command -v python3 || true)}
lua_bin=${LUA:-$(command -v lua5.4 || true)}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

time_runs() {  # command... ; prints the median wall time in milliseconds
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 </dev/null
    echo $(( ($(date +%s%N) - start) / 1000000 ))
  done | median
}

printf '%-10s %10s %10s %10s %10s\n' bench w_ms base_ms cpython_ms lua_ms
: > baseline.new
for program in *.w; do
  name=${program%.w}
  got=$("$w" -b "$program" </dev/null 2>&1 | sed 's/^w> //; /^$/d' | tail -n 1)
  want=$(cat "$name.out")
  if [ "$got" != "$want" ]; then
    echo "$name: wrong output: got '$got', want '$want'" >&2
    exit 1
  fi
  ms=$(time_runs "$w" -b "$program")
  base=$(awk -v n="$name" '$1 == n {print $2}' baseline.txt 2>/dev/null || true)
  py=-
  if [ -n "$py_bin" ] && [ -f "$name.py" ]; then py=$(time_runs "$py_bin" "$name.py"); fi
  lua=-
  if [ -n "$lua_bin" ] && [ -f "$name.lua" ]; then lua=$(time_runs "$lua_bin" "$name.lua"); fi
  printf '%-10s %10s %10s %10s %10s\n' "$name" "$ms" "${base:--}" "$py" "$lua"
  echo "$name $ms" >> baseline.new
done
if [ "$save" = 1 ]; then mv baseline.new baseline.txt; else rm -f baseline.new; fi
