ws = ["w" + str((7919 * i) % 5003) for i in range(400000)]
d = {}
for w in ws:
    d[w] = d.get(w, 0) + 1
print(len(d), sum(d.values()), d["w17"])
