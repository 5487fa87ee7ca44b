x = []
i = 0
for _ in range(10000000):
    x.append(i)
    i += 1
y = []
i = 0
for _ in range(10000000):
    y += [i]
    i += 1
print(len(x) + len(y))
