-- A flock of birds as records holding vector tables: each step every bird steers towards the
-- birds near it and away from those too near, its speed is held under a limit and it wraps
-- around the edges of a square world.
local sqrt = Number and Number.sqrt or math.sqrt
local floor = Number and Number.floor or math.floor
seed = 4242
random = function()
    seed = seed * 16807
    seed = seed - 2147483647 * Floor(seed / 2147483647)
    return seed / 2147483647
end
Floor = floor
local birds = {}
local count = 160
for i = 1, count do
    birds[i] = {pos = {x = random() * 200, y = random() * 200},
                vel = {x = random() * 2 - 1, y = random() * 2 - 1}, near = 0}
end
local dt, reach, tooclose, limit = 0.5, 30, 6, 3
local total = 0
for step = 1, 220 do
    for i = 1, count do
        local a = birds[i]
        local ap, av = a.pos, a.vel
        local cx, cy, sx, sy, near = 0, 0, 0, 0, 0
        for j = 1, count do
            if j ~= i then
                local bp = birds[j].pos
                local dx = bp.x - ap.x
                local dy = bp.y - ap.y
                local d2 = dx * dx + dy * dy
                if d2 < reach * reach then
                    near = near + 1
                    cx = cx + dx
                    cy = cy + dy
                    if d2 < tooclose * tooclose then
                        sx = sx - dx
                        sy = sy - dy
                    end
                end
            end
        end
        a.near = near
        if near > 0 then
            av.x = av.x + (cx / near) * 0.01 + sx * 0.05
            av.y = av.y + (cy / near) * 0.01 + sy * 0.05
        end
        local speed = sqrt(av.x * av.x + av.y * av.y)
        if speed > limit then
            av.x = av.x * limit / speed
            av.y = av.y * limit / speed
        end
    end
    for i = 1, count do
        local p, v = birds[i].pos, birds[i].vel
        p.x = p.x + v.x * dt
        p.y = p.y + v.y * dt
        if p.x < 0 then p.x = p.x + 200 elseif p.x >= 200 then p.x = p.x - 200 end
        if p.y < 0 then p.y = p.y + 200 elseif p.y >= 200 then p.y = p.y - 200 end
        total = total + birds[i].near
    end
end
local cx, cy = 0, 0
for i = 1, count do
    cx = cx + birds[i].pos.x
    cy = cy + birds[i].pos.y
end
print(total, floor(cx), floor(cy))
