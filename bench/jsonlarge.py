import json
r = '{"id":1,"name":"item","price":12.5,"tags":["a","bb"],"dims":[0.25,0.5,1.5],"ok":true,"note":null}'
t = "[" + ",".join([r] * 1100000) + "]"
d = json.loads(t)
print(len(d) + sum(x["id"] for x in d))
