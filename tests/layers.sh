#!/bin/sh
# Fails when a source file includes a header from a folder above its own layer.
# Layers, lowest first: core, parse, eval, then verbs, io and sys side by side, then console.
# Usage: layers.sh SOURCE_DIR (the folder holding src/).
root=${1:-.}
cd "$root/src" || exit 2

rank() {
  case $1 in
    core) echo 0 ;; parse) echo 1 ;; eval) echo 2 ;;
    verbs | io | sys) echo 3 ;; console) echo 4 ;;
    *) echo 9 ;;
  esac
}

# Between the three side-by-side folders, what each may include of the others. verbs is the
# lowest of them in practice: it takes only the printer's number texts and the random source.
peer_allowed() {
  case "$1 $2" in
    "verbs io/print.h" | "verbs sys/random.h") return 0 ;;
    "io verbs/"*) return 0 ;;
    "sys verbs/"* | "sys io/"*) return 0 ;;
  esac
  return 1
}

# Upward arrows still in the code, by folder and header. Each is to go; anything not listed
# here fails, so no new one comes in unnoticed.
known_upward() {
  case "$1 $2" in
    # The evaluator calls verbs directly, the primitive table binds their functions, and the
    # fast paths under adverbs (fastpaths.cpp, to move to the verbs) use the verbs' folds.
    "eval verbs/verbs.h" | "eval verbs/shape.h" | "eval verbs/compare.h" | "eval verbs/find.h" | \
      "eval verbs/arith.h") return 0 ;;
    # Trace output, and the text-defined reserved functions.
    "eval io/print.h" | "eval sys/kdef.h") return 0 ;;
    # The compiler turns tokens into table rows and binds names to slots of the global tree;
    # niladic names are evaluated when compiled.
    "parse eval/primitives.h" | "parse eval/tree.h" | "parse sys/niladic.h") return 0 ;;
  esac
  return 1
}

status=0
for file in $(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort); do
  folder=${file%%/*}
  from=$(rank "$folder")
  for header in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
    target=${header%%/*}
    [ "$target" = "$header" ] && target=$folder
    [ "$target" = "$folder" ] && continue
    to=$(rank "$target")
    if [ "$to" -lt "$from" ]; then continue; fi
    if [ "$to" -eq "$from" ] && peer_allowed "$folder" "$header"; then continue; fi
    if known_upward "$folder" "$header"; then continue; fi
    echo "src/$file includes $header: $folder may not include $target"
    status=1
  done
done
exit $status
