def d(x):
    return 0 if x < 1 else 1 + d(x - 1)
s = 0
for _ in range(2000):
    s += d(400)
print(s)
