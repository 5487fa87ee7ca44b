import json
r = '{"id":1,"name":"item","price":12.5,"tags":["a","bb"],"dims":[0.25,0.5,1.5],"ok":true,"note":null}'
t = "[" + ",".join([r] * 200000) + "]"
d = json.loads(t)
e = json.loads(json.dumps(d, separators=(",", ":")))
print(len(e) + len(json.dumps(e, separators=(",", ":"))))
