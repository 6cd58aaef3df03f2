-- Closures: 1,000,000 made and called, in each of 12 rounds.
local sum = 0
for r = 1, 12 do
    for i = 1, 1000000 do
        local f = function(x) return x + 1 end
        sum = sum + f(i)
    end
end
result = sum
