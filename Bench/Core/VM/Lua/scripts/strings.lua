-- String building by concatenation, and numbers turned into text.
local s = ""
for i = 1, 5000 do
    s = s .. "x"
end
local n = 0
for i = 1, 700000 do
    local x = "item" .. i .. ":" .. (i * 2)
    n = n + 1
end
result = n
