local n = 1000000
local a = {}
local k = 1
for i = 1, n do
  k = (k * 16807) % 2147483647
  a[i] = k
end
table.sort(a)
local sum = 0
for i = 1, n do
  sum = sum + (a[i] % 1000) * (i % 1000)
end
print("result " .. sum)
