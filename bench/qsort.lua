local function qs(x)
  if #x < 2 then return x end
  local p = x[1]
  local lo, eq, hi = {}, {}, {}
  for _, a in ipairs(x) do
    if a < p then lo[#lo + 1] = a elseif a == p then eq[#eq + 1] = a else hi[#hi + 1] = a end
  end
  local r = qs(lo)
  for _, a in ipairs(eq) do r[#r + 1] = a end
  for _, a in ipairs(qs(hi)) do r[#r + 1] = a end
  return r
end
local v = {}
for i = 0, 299999 do v[#v + 1] = (1103515245 * i) % 1000003 end
local s = qs(v)
local ok = 1
for i = 2, #s do if s[i - 1] > s[i] then ok = 0 end end
print(s[1], s[150001], s[300000], ok)
