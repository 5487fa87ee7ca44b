s = ("Hello World, abc XYZ " * 300000)[:6000000]
u = s.upper()
l = s.lower()
vowels = set("aeiou")
v = [c in vowels for c in s]
print(u.count("O") + l.count("h") + sum(v))
