def sieve(x):
    v = [1] * x
    v[0] = v[1] = 0
    i = 2
    while i * i < x:
        if v[i]:
            j = i * i
            while j < x:
                v[j] = 0
                j += i
        i += 1
    return sum(v)
print(sieve(3000000))
