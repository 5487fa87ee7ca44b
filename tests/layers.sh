#!/bin/sh
# Fails when a source file includes a header from a folder above its own layer.
# Layers, lowest first: core, parse, verbs, eval, then io and sys side by side, then console.
# Usage: layers.sh SOURCE_DIR (the folder holding src/).
root=${1:-.}
cd "$root/src" || exit 2

rank() {
  case $1 in
    core) echo 0 ;; parse) echo 1 ;; verbs) echo 2 ;; eval) echo 3 ;;
    io | sys) echo 4 ;; console) echo 5 ;;
    *) echo 9 ;;
  esac
}

# Of the two side-by-side folders, sys uses io (files, printing); io does not include sys.
peer_allowed() {
  case "$1 $2" in
    "sys io/"*) return 0 ;;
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
    echo "src/$file includes $header: $folder may not include $target"
    status=1
  done
done
exit $status
