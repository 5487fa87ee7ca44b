d = {}
for i in range(100000): d[str(i)] = i
k = [str(i) for i in range(100000)]
s = 0
for i in range(100000): s += d[k[i]]
print(s)
