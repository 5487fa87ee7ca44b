s = "alpha beta gamma " * 100000
w = s.split(" ")
print(len(w))
