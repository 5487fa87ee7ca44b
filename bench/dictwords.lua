local ws = {}
for i = 0, 399999 do ws[#ws + 1] = "w" .. ((7919 * i) % 5003) end
local d, keys = {}, 0
for _, w in ipairs(ws) do
  local c = d[w]
  if c then d[w] = c + 1 else d[w] = 1; keys = keys + 1 end
end
local s = 0
for _, c in pairs(d) do s = s + c end
print(keys, s, d["w17"])
