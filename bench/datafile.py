# A binary file of 10 million 64-bit integers written, read back and summed, five times over.
import array, os
x = array.array('q', range(10000000))
p = "/tmp/py-bench-datafile"
for _ in range(5):
    with open(p, "wb") as f:
        x.tofile(f)
    y = array.array('q')
    with open(p, "rb") as f:
        y.fromfile(f, len(x))
    s = sum(y)
os.remove(p)
print(s)
