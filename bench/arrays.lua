local n = 1000000
local a = {}
for i = 0, n do a[i] = 0 end
local total = 0
for pass = 1, 20 do
  for i = 1, n do
    a[i] = (i * pass) % 1000
  end
  for i = 1, n do
    total = total + a[i]
  end
end
print("result " .. total)
