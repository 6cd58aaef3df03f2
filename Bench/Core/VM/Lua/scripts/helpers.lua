-- Small helper functions called in loops, as game scripts write them: vectors as objects with
-- methods that make new vectors, a clamp and a linear blend used on every step, and a path of
-- points followed by agents that steer towards their next point.
Vec = {}
function Vec.new(x, y)
    return {x = x, y = y, add = Vec.add, sub = Vec.sub, scale = Vec.scale, dot = Vec.dot}
end
function Vec:add(o) return Vec.new(self.x + o.x, self.y + o.y) end
function Vec:sub(o) return Vec.new(self.x - o.x, self.y - o.y) end
function Vec:scale(k) return Vec.new(self.x * k, self.y * k) end
function Vec:dot(o) return self.x * o.x + self.y * o.y end
function clamp(v, lo, hi)
    if v < lo then return lo end
    if v > hi then return hi end
    return v
end
function lerp(a, b, t) return a + (b - a) * t end
function sign(v)
    if v < 0 then return -1 end
    return 1
end
local path = {}
for i = 1, 16 do path[i] = Vec.new(i * 3, (i * 7) - 8 * (i - i / 8)) end
local agents = {}
for i = 1, 50 do agents[i] = {pos = Vec.new(i, -i), target = 1, speed = 0.5 + i / 100} end
local arrived = 0
for step = 1, 16000 do
    for i = 1, 50 do
        local a = agents[i]
        local goal = path[a.target]
        local d = goal:sub(a.pos)
        local len2 = d:dot(d)
        if len2 < 1 then
            a.target = a.target + 1
            if a.target > 16 then a.target = 1 arrived = arrived + 1 end
        else
            local t = clamp(a.speed * a.speed / len2, 0, 1)
            a.pos = a.pos:add(d:scale(lerp(0.1, 1, t)))
            a.speed = clamp(a.speed + sign(len2 - 4) * 0.01, 0.2, 2)
        end
    end
end
result = arrived
