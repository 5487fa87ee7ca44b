# The runner run on itself: the report for failing cases, and its own errors. In a raw case
# the blank line before the next header is the final newline.
@default-env WCASE_TIMEOUT=0.5

### the report of failing cases
@args /bin/sh fail.t
@status 1
---
FAIL fail.t:4: wrong text
  expected:
    |ab
    (end)
  actual:
    |a\x01b\t\x20
    (end)
  first difference: line 1, column 2
FAIL fail.t:9: wrong status
  expected:
    (empty)
  actual:
    (empty)
  exit status: expected 2, actual 1
FAIL fail.t:13: killed
  expected:
    (empty)
  actual:
    (empty)
  exit status: expected 0, actual killed by signal 9 (Killed)
FAIL fail.t:16: timeout
  timeout after 0.5 seconds
  expected:
    (empty)
  actual:
    (empty)
1 passed, 4 failed

### usage, raw since it holds the prompt's three characters
@args /bin/sh
@status 2
@stderr
@raw
---
usage: wcase <path-to-w> <case-file>

### a missing case file
@args /bin/sh no-such-file.t
@status 2
@stderr
---
wcase: cannot read no-such-file.t: No such file or directory

### a malformed case file
@args /bin/sh malformed.t
@status 2
@stderr
---
wcase: malformed.t:3: @status needs a number from 0 to 255
