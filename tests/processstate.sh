#!/bin/sh
# Fails when a mutable variable at namespace scope in src/ is not tagged: PROCESS (core/process.h)
# for one shared by the whole process, thread_local for one each thread has. docs/ARCHITECTURE.md
# lists them under "State".
#
# A grep-level reading of the house style (namespaces are not indented, bodies are), so it
# cannot see: a variable declared on an indented line at namespace scope, one whose declarator
# starts on the line after its type, a static data member defined in its class, a static inside
# a function, a non-const pointer to const data ("const char* p" is taken as a constant), and a
# variable initialised with parentheses (taken as a function declaration).
# A function returning a function pointer reads as a variable. Of several variables declared
# together, the first is named.
# Usage: processstate.sh SOURCE_DIR (the folder holding src/).
root=${1:-.}
cd "$root/src" || exit 2

# Variables let through untagged for a while (file:name, blank-separated).
known_untagged=""

status=0
for file in $(find . \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort); do
  awk -v file="$file" -v known="$known_untagged" '
    BEGIN { n = split(known, k, " "); for (i = 1; i <= n; i++) allowed[k[i]] = 1 }
    # Block comments and macro continuations are skipped whole.
    incomment { if ($0 ~ /\*\//) incomment = 0; next }
    continued { continued = ($0 ~ /\\$/); next }
    /^[ \t]*\/\*/ { if ($0 !~ /\*\//) incomment = 1; next }
    /^#/ { continued = ($0 ~ /\\$/); next }
    /^[ \t]/ || /^$/ || /^\/\// { next }
    {
      line = $0
      sub(/[ \t]*\/\/.*$/, "", line)
      if (line ~ /^(namespace|using|typedef|template|struct|class|enum|union|extern|friend|static_assert|case|default|public|private|protected)([^A-Za-z0-9_]|$)/) next
      if (line ~ /^PROCESS[ \t]/ || line ~ /(^|[^A-Za-z0-9_])(thread_local|__thread)[ \t]/) next
      if (line ~ /(^|[^A-Za-z0-9_])(constexpr|constinit)[ \t]/) next
      if (line ~ /^((static|inline)[ \t]+)*const[ \t]/) next
      if (line ~ /(^|[^A-Za-z0-9_])operator[^A-Za-z0-9_]/) next
      name = ""
      if (line ~ /^}/) {
        # The end of a structure defined together with its variable: "} name;"
        if (line !~ /^}[ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*(\[[^]]*\])?[ \t]*(=.*)?;/) next
        name = line
        sub(/^}[ \t]*/, "", name)
      } else {
        decl = line
        # The declarator is what stands before the initialiser; attributes and template
        # arguments are dropped so that their parentheses do not read as a parameter list.
        sub(/[ \t]*=[^=].*$/, "", decl)
        gsub(/\[\[[^]]*\]\]/, "", decl)
        gsub(/alignas\([^)]*\)/, "", decl)
        gsub(/__attribute__\(\([^)]*\)\)/, "", decl)
        while (decl ~ /<[^<>]*>/) gsub(/<[^<>]*>/, "", decl)
        pointer = (decl ~ /^[^(]*\([ \t]*[*&]/)          # "K (*hook)(K)": a variable
        if (decl ~ /\(/ && !pointer) next                 # a function
        if (decl ~ /[*&][ \t]*const[ \t]/) next           # a constant pointer
        # "K const x": const just before the name makes the object itself constant.
        if (decl ~ /(^|[^A-Za-z0-9_])const[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*(\[[^]]*\])?[ \t]*([;{].*)?$/) next
        if (line !~ /[;{=\[]/) next
        name = decl
        if (pointer) { sub(/^[^(]*\([ \t]*[*&]+[ \t]*/, "", name); sub(/\).*/, "", name) }
      }
      sub(/[ \t]*[;{].*$/, "", name)
      sub(/[ \t]*\[.*$/, "", name)
      sub(/^.*[^A-Za-z0-9_]/, "", name)
      if (name == "") next
      if ((file ":" name) in allowed) next
      printf "src/%s:%d: %s is a mutable variable at namespace scope without PROCESS or thread_local\n", file, FNR, name
      bad = 1
    }
    END { exit bad }
  ' "$file" || status=1
done
exit $status
