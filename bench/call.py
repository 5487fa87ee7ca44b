def f(x):
    return x + 1
def run(n):
    a = 0
    i = 0
    while i < n:
        a = f(a)
        i += 1
    return a
print(run(1000000))
