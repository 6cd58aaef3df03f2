-- Closures: 1,000,000 made and called.
local sum = 0
for i = 1, 1000000 do
    local f = function(x) return x + 1 end
    sum = sum + f(i)
end
result = sum
