def qs(x):
    if len(x) < 2:
        return x
    p = x[0]
    return qs([a for a in x if a < p]) + [a for a in x if a == p] + qs([a for a in x if a > p])
v = [(1103515245 * i) % 1000003 for i in range(300000)]
s = qs(v)
print(s[0], s[150000], s[299999], int(all(a <= b for a, b in zip(s, s[1:]))))
