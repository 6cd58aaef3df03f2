-- Numeric loops and arithmetic on locals.
local s = 0
for i = 1, 40000000 do
    s = s + i * 2 - 1
end
local j = 0
while j < 8000000 do
    j = j + 1
end
result = s + j
