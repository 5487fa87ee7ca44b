def steps(n):
    c = 0
    while n > 1:
        n = 3 * n + 1 if n % 2 else n // 2
        c += 1
    return c
def best(x):
    m = b = 0
    for i in range(1, x):
        s = steps(i)
        if s > m:
            m, b = s, i
    return [b, m]
print(*best(300000))
