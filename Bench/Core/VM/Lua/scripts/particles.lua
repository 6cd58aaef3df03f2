-- Particles as tables with fields, moved and bounced inside a box for 1,500 steps; each step
-- also finds the fastest one.
local sqrt = Number and Number.sqrt or math.sqrt
local floor = Number and Number.floor or math.floor
-- A Park-Miller generator; its state is a global, as functions see no outer locals in Sprock.
seed = 12345
random = function()
    seed = seed * 16807
    seed = seed - 2147483647 * Floor(seed / 2147483647)
    return seed / 2147483647
end
Floor = floor
local particles = {}
for i = 1, 2000 do
    particles[i] = {x = random() * 100, y = random() * 100, vx = random() - 0.5, vy = random() - 0.5}
end
local fastest = 0
for step = 1, 1500 do
    local best = 0
    for i = 1, 2000 do
        local p = particles[i]
        local x, y = p.x + p.vx, p.y + p.vy
        if x < 0 or x > 100 then p.vx = -p.vx end
        if y < 0 or y > 100 then p.vy = -p.vy end
        p.x, p.y = x, y
        local speed = sqrt(p.vx * p.vx + p.vy * p.vy)
        if speed > best then best = speed end
    end
    fastest = fastest + best
end
result = fastest
