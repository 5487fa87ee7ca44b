local function steps(n)
  local c = 0
  while n > 1 do
    if n % 2 == 1 then n = 3 * n + 1 else n = math.floor(n / 2) end
    c = c + 1
  end
  return c
end
local function best(x)
  local m, b = 0, 0
  for i = 1, x - 1 do
    local s = steps(i)
    if s > m then m, b = s, i end
  end
  return b, m
end
print(best(300000))
