# Calendar dates and times on the epoch 2035-01-01: day numbers and yyyymmdd dates both ways,
# the breakdown of a time, the zone shift and the formatted local time.

### dates to day numbers and back
_jd 20350101
_jd 19700101 20000101
_dj 0
_dj -1 365
_dj _jd 19991231 20240229 21000301
_jd _dj -700000 -1 0 59 1000000
4: _jd 20350101
4: _dj !0
---
0
-23741 -12784
20350101
20341231 20360101
19991231 20240229 21000301
-700000 -1 0 59 1000000
1
-1

### days and months out of range carry over
_jd 20350230 20350302
_jd 20351301
_jd 20350100
_dj 60
---
60 60
365
-1
20350302

### general lists keep their shape at any depth
_jd (20350101;(19700101;20000101 20350102))
_dj (0;,365)
_jd ()
---
(0
 (-23741
  -12784 1))
(20350101
 ,20360101)
()

### anything but integers is refused, inside lists too
\e 0
_dj "a"
_jd 1.5
_jd `a
_dj (1;2.5)
_jd _n
_lt "x"
---
type error
type error
type error
type error
type error
type error

### extreme values give numbers, never a crash
\e 0
4: _dj 0I -0I 0N
4: _jd 0I -0I 0N
---
-1
-1

### a time breaks down into date and time of day
_gtime 0
_gtime 0 3600 86399
_gtime !0
_gtime (-1;3723 7200)
_gtime 3723
_gtime 86399
_gtime -86400
_gtime 86400 * 365
_gtime -1
---
20350101 0
(20350101 20350101 20350101
 0 10000 235959)
(!0;!0)
((20341231
  20350101 20350101)
 (235959
  10203 20000))
20350101 10203
20350101 235959
20341231 0
20360101 0
20341231 235959

### the breakdown reports the errors of its definition
\e 0
_gtime `a
---
type error

### in UTC local time is the same as universal time
@env TZ=UTC
_lt 0
_lt 5 -5
_ltime 3723
---
0
5 -5
20350101 10203

### the zone shift in winter is the standard offset
@env TZ=EST5EDT
_lt 0
_lt (0;1 2)
_ltime 0
---
-18000
(-18000
 -17999 -17998)
20341231 190000

### the formatted local time
@env TZ=UTC
_gett "no fields"
_gett `plain
#_gett "%Y-%m-%d %H:%M:%S"
_gett ""
#_gett 30#"%Y"
---
"no fields"
"plain"
19
""
60

### daylight saving is applied where and when the zone has it
@env TZ=EST5EDT,M3.2.0,M11.1.0
_ltime -331387200
_lt -331387200 -347025600
_ltime -347025600
---
20240701 80000
-331401600 -347043600
20240102 70000

### a zone ahead of UTC by a fraction of an hour
@env TZ=IST-5:30
_ltime 0
---
20350101 53000

### a format must be text
\e 0
_gett 1
---
type error

### the clock is counted from the epoch, which is still ahead
_t < 0
4: _t
---
1
1
