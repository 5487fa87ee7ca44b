def f(n):
    v = [0] * n
    i = 0
    while i < n:
        v[i] = i * 2
        i += 1
    return sum(v)
print(f(1000000))
