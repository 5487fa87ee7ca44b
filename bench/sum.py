print(sum(range(10000000)))
