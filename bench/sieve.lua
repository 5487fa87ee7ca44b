local function sieve(x)
  local v = {}
  for i = 0, x - 1 do v[i] = 1 end
  v[0], v[1] = 0, 0
  local i = 2
  while i * i < x do
    if v[i] == 1 then
      local j = i * i
      while j < x do v[j] = 0; j = j + i end
    end
    i = i + 1
  end
  local s = 0
  for k = 0, x - 1 do s = s + v[k] end
  return s
end
print(sieve(3000000))
