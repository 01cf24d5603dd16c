local a = "abcdefghijklmnopqrstuvwxyz"
local t = ""
local k = 0
for c = 1, 200 do
  local w = ""
  for j = 1, 100 do
    k = (k * 7 + c + j) % 26
    w = w .. a:sub(k + 1, k + 1)
  end
  t = t .. w
end
local n = 20000
local hits = 0
for pass = 1, 150 do
  for i = 1, n - 2 do
    if t:sub(i, i) < t:sub(i + 1, i + 1) then hits = hits + 1 end
    if t:sub(i, i + 2) == "rti" then hits = hits + 100 end
  end
end
print("result " .. hits)
