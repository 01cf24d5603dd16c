local s = 0
for i = 1, 30000000 do
  local v = i % 10
  if v == 0 then
    s = s + 1
  elseif v == 1 or v == 2 then
    s = s + 3
  elseif v >= 3 and v <= 5 then
    s = s + 5
  elseif v >= 8 then
    s = s + 7
  else
    s = s - 2
  end
end
print("result " .. s)
