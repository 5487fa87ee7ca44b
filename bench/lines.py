ls = [f"{i},n{i % 97},{3 * i}" for i in range(300000)]
def parse(x):
    f = x.split(",")
    return (int(f[0]), f[1], int(f[2]))
print(sum(parse(x)[2] for x in ls))
