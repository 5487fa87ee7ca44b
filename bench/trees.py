def make(d):
    return (make(d - 1), make(d - 1)) if d else ()
def check(t):
    return 1 + check(t[0]) + check(t[1]) if t else 1
total = 0
for d in range(4, 17, 2):
    for i in range(2 ** (20 - d)):
        total += check(make(d))
print(total)
