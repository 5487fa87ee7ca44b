# Cases that must fail, so that the report itself can be checked (report.t).
@default-args -s

### wrong text
printf 'a\001b\t \n'
---
ab

### wrong status
@status 2
exit 1

### killed
kill -9 $$

### timeout
sleep 5

### passing
echo ok
---
ok
