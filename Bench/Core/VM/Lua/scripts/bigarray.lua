-- A large array of numbers: 1,000,000 readings filled in order, then read in order to find
-- their mean and spread; and a table of 200,000 entries under names built with .., read back.
local n = 1000000
local readings = {}
for i = 1, n do
    readings[i] = (i * 37) / 1000 + 0.25
end
local sum, sumsq = 0, 0
for round = 1, 4 do
    for i = 1, n do
        local v = readings[i]
        sum = sum + v
        sumsq = sumsq + v * v
    end
end
local byname = {}
for i = 1, 200000 do
    byname["sensor" .. i] = i
end
local found = 0
for i = 1, 200000 do
    found = found + byname["sensor" .. i]
end
result = sum / (4 * n) + sumsq / (4 * n) + found
