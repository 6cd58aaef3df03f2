-- A cloth of springs: a 30 x 30 grid of points joined by springs to their right and lower
-- neighbours, pulled down and held at the top row; each step makes a new force and velocity
-- table for every point, for 300 steps.
local sqrt = Number and Number.sqrt or math.sqrt
local floor = Number and Number.floor or math.floor
local size = 30
local points, springs, ns = {}, {}, 0
for y = 1, size do
    for x = 1, size do
        points[(y - 1) * size + x] = {x = x, y = y, vx = 0, vy = 0, pinned = y == 1}
    end
end
for y = 1, size do
    for x = 1, size do
        local i = (y - 1) * size + x
        if x < size then ns = ns + 1 springs[ns] = {a = points[i], b = points[i + 1], rest = 1} end
        if y < size then ns = ns + 1 springs[ns] = {a = points[i], b = points[i + size], rest = 1} end
    end
end
local n = size * size
local dt = 0.02
for step = 1, 300 do
    local forces = {}
    for i = 1, n do forces[i] = {x = 0, y = 0.5} end
    for s = 1, ns do
        local sp = springs[s]
        local a, b = sp.a, sp.b
        local dx, dy = b.x - a.x, b.y - a.y
        local len = sqrt(dx * dx + dy * dy)
        local pull = (len - sp.rest) * 40 / len
        local f = {x = dx * pull, y = dy * pull}
        sp.force = f
    end
    for s = 1, ns do
        local sp = springs[s]
        local ia = (sp.a.y - 1) * size + sp.a.x
        local ib = (sp.b.y - 1) * size + sp.b.x
        ia = floor(ia + 0.5)
        ib = floor(ib + 0.5)
        local fa, fb = forces[ia], forces[ib]
        if fa ~= nil then fa.x, fa.y = fa.x + sp.force.x, fa.y + sp.force.y end
        if fb ~= nil then fb.x, fb.y = fb.x - sp.force.x, fb.y - sp.force.y end
    end
    for i = 1, n do
        local p = points[i]
        if not p.pinned then
            local f = forces[i]
            local v = {x = (p.vx + f.x * dt) * 0.99, y = (p.vy + f.y * dt) * 0.99}
            p.vx, p.vy = v.x, v.y
        end
    end
end
local sum = 0
for i = 1, n do sum = sum + points[i].vx + points[i].vy end
result = sum
