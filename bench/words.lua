-- Word frequencies counted in a table keyed by the word, Lua's own way.
local syl = {}
for i = 0, 7 do
  syl[i] = string.sub("kalominerusatovi", 2 * i + 1, 2 * i + 2)
end
local vocab = {}
for i = 0, 999 do
  local n = i
  local w = ""
  repeat
    w = w .. syl[n % 8]
    n = n // 8
  until n == 0
  vocab[i] = w
end
local k = 1
local parts = {vocab[0]}
for j = 2, 200000 do
  k = (k * 75 + 74) % 65537
  local m = k % 1000
  parts[j] = vocab[(m * m) // 1000]
end
local t = table.concat(parts, " ")
local counts = {}
local distinct = 0
for w in string.gmatch(t, "[^ ]+") do
  local c = counts[w]
  if c then
    counts[w] = c + 1
  else
    counts[w] = 1
    distinct = distinct + 1
  end
end
local squares = 0
for _, c in pairs(counts) do
  squares = squares + c * c
end
print("result " .. (squares * 10000 + distinct))
