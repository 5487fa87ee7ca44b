import random
random.seed(1)
t = [random.randrange(2000000) for _ in range(1000000)]
q = [random.randrange(2000000) for _ in range(1000000)]
first = {}
for i, v in enumerate(t):
    first.setdefault(v, i)
n = len(t)
r = [first.get(v, n) for v in q]
print(sum(1 for v in r if v <= n), n)
