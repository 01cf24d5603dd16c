-- A string is immutable in Lua; its own way to build one piece by piece is a table
-- of pieces joined once.
local parts = {}
for i = 1, 200000 do
  parts[#parts + 1] = string.sub(tostring(i), 1, 1)
end
local r = table.concat(parts)
local sum = 0
for i = 1, #r, 1000 do
  sum = sum + string.byte(r, i)
end
print("result " .. (#r + sum))
