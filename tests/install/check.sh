#!/bin/sh
# Installs the build into a scratch DESTDIR and checks what lands there: the interpreter, which
# runs, its JSON module, and the manual page. Arguments: cmake, the build folder, the scratch folder.
set -eu
cmake=$1 build=$2 root=$3
rm -rf "$root"
DESTDIR="$root" "$cmake" --install "$build" --prefix /usr/local >/dev/null
w="$root/usr/local/bin/w"
man="$root/usr/local/share/man/man1/w.1"
test -x "$w" || { echo "no executable $w"; exit 1; }
test -f "$man" || { echo "no manual page $man"; exit 1; }
out=$("$w" -x '+/!10')
test "$out" = 45 || { echo "installed w printed: $out"; exit 1; }
# The JSON reader is a module that the installed w finds in ../lib/wexil, when it was built.
if [ -f "$build/wexil-json.so" ]; then
  out=$("$w" -x '_tojson _fromjson "[1,2.5]"')
  test "$out" = '"[1.0,2.5]"' || { echo "installed w read JSON as: $out"; exit 1; }
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "CONSOLE COMMANDS" FILES ENVIRONMENT "EXIT STATUS" EXAMPLES; do
  grep -q "^\.SH \"*$section\"*\$" "$man" || { echo "manual page without section $section"; exit 1; }
done
rm -rf "$root"
echo installed
