a = list(range(10000000))
b = [x * 2 for x in a]
print(sum(x + y for x, y in zip(b, a)))
