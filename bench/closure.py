from functools import reduce
def f(v):
    return sum(map(lambda x: x * x, v))
def g(v):
    return reduce(lambda x, y: x + y, v)
def run(n):
    s = 0
    i = 0
    while i < n:
        s += f([1, 2, 3])
        s += g([4, 5])
        i += 1
    return s
print(run(200000))
