print(sum(x * x for x in range(1000000)))
