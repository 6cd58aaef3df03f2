-- An n-body simulation of many small tables: 60 bodies pulled by each other, every force and
-- every new position a fresh vector table {x, y, z}, for 170 steps.
local sqrt = Number and Number.sqrt or math.sqrt
Sqrt = sqrt
function vadd(a, b) return {x = a.x + b.x, y = a.y + b.y, z = a.z + b.z} end
function vsub(a, b) return {x = a.x - b.x, y = a.y - b.y, z = a.z - b.z} end
function vscale(a, s) return {x = a.x * s, y = a.y * s, z = a.z * s} end
function vlen(a) return Sqrt(a.x * a.x + a.y * a.y + a.z * a.z) end
local bodies, n = {}, 60
for i = 1, n do
    bodies[i] = {pos = {x = i * 1.7, y = (i * 37) - 37 * 60 * 0.5, z = i * 0.3}, vel = {x = 0, y = 0, z = 0},
        mass = 1 + i / 10}
end
local dt = 0.001
local energy = 0
for step = 1, 170 do
    for i = 1, n do
        local bi = bodies[i]
        local force = {x = 0, y = 0, z = 0}
        for j = 1, n do
            if i ~= j then
                local bj = bodies[j]
                local d = vsub(bj.pos, bi.pos)
                local r = vlen(d) + 0.01
                force = vadd(force, vscale(d, bj.mass / (r * r * r)))
            end
        end
        bi.vel = vadd(bi.vel, vscale(force, dt))
    end
    for i = 1, n do
        local b = bodies[i]
        b.pos = vadd(b.pos, vscale(b.vel, dt))
    end
end
for i = 1, n do
    local v = bodies[i].vel
    energy = energy + 0.5 * bodies[i].mass * (v.x * v.x + v.y * v.y + v.z * v.z)
end
result = energy
