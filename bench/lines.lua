-- Lua's files are buffered; nothing here asks for a write per line.
local f = assert(io.open("bench_lines.txt", "w"))
for i = 1, 1000000 do
  f:write("line " .. i .. "\n")
end
f:close()
local total, count = 0, 0
for l in io.lines("bench_lines.txt") do
  count = count + 1
  total = total + #l + tonumber(string.sub(l, 6))
end
os.remove("bench_lines.txt")
print("result " .. (total + count))
