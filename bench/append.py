x = []
i = 0
for _ in range(1000000):
    x.append(i)
    i += 1
l = []
for _ in range(100000): l.append("ab")
print(len(x) + len(l))
