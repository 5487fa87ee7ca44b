# Sourced by the shell checks: a scratch directory to work in, removed on exit, and check, which
# reports a difference and marks the run failed. The caller ends with: exit $failed
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 2
failed=0
check() {  # what expected actual
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
    failed=1
  fi
}
