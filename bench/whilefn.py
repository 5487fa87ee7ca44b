def loop(n):
    s = 0
    i = 0
    while i < n:
        s += i
        i += 1
    return s
print(loop(10000000))
