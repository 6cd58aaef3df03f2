-- Whole numbers in long loops: the points of a grid that lie inside a circle, counted row by
-- row, and the Collatz steps of every start below 120,000 (halved with floor).
local floor = Number and Number.floor or math.floor
local radius = 1500
local r2 = radius * radius
local inside = 0
for y = -radius, radius do
    local y2 = y * y
    for x = -radius, radius do
        if x * x + y2 <= r2 then
            inside = inside + 1
        end
    end
end
local longest, start = 0, 0
for n = 1, 120000 do
    local x, steps = n, 0
    while x ~= 1 do
        local half = floor(x / 2)
        if half * 2 == x then
            x = half
        else
            x = 3 * x + 1
        end
        steps = steps + 1
    end
    if steps > longest then
        longest = steps
        start = n
    end
end
result = inside + longest + start
