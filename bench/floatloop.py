def run(n):
    s = 0.0
    i = 0
    while i < n:
        s += i * 0.5
        i += 1
    return s
print(run(1000000))
