local ls = {}
for i = 0, 299999 do ls[#ls + 1] = i .. ",n" .. (i % 97) .. "," .. (3 * i) end
local function parse(x)
  local a, b, c = x:match("^([^,]*),([^,]*),([^,]*)$")
  return tonumber(a), b, tonumber(c)
end
local s = 0
for _, x in ipairs(ls) do local _, _, c = parse(x); s = s + c end
print(s)
