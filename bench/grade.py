import random
random.seed(1)
a = [random.randrange(1000000) for _ in range(1000000)]
b = sorted(a)
print(b[0], b[-1], len(set(a)))
