x = [str(i) for i in range(1000000)]
f = lambda x: len(x)
for _ in range(2000): f(x)
for _ in range(2000): y = x[0]
z = 0
for _ in range(100000): z = [z]
print(len(x))
