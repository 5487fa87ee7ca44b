# Dealing no values from the largest range (the magnitude of 0N, or 0I itself) overflowed a
# signed sum in the sampler before it noticed that there was nothing to draw.

### no values dealt from the largest ranges
\e 0
0 _draw 0N
0 _draw -9223372036854775807
(2 0) _draw 0N
#0 _draw -1
---
!0
!0
(!0;!0)
0
