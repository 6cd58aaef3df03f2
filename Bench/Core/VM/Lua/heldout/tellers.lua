-- A bank of tellers: customers as records wait in a ring-buffer queue, tellers take them in
-- turn, and the finished ones are kept in a list sorted by insertion on their waiting time.
local floor = Number and Number.floor or math.floor
Floor = floor
seed = 99
function rand(n)
    seed = seed * 16807
    seed = seed - 2147483647 * Floor(seed / 2147483647)
    return Floor(seed / 2147483647 * n)
end
local queue = {first = 1, last = 0, size = 4096}
function enqueue(q, item)
    q.last = q.last + 1
    q[q.last - q.size * Floor(q.last / q.size)] = item
end
function dequeue(q)
    if q.first > q.last then return nil end
    local at = q.first - q.size * Floor(q.first / q.size)
    local item = q[at]
    q[at] = nil
    q.first = q.first + 1
    return item
end
local tellers = {}
for i = 1, 8 do tellers[i] = {busy = 0, served = 0, name = "teller" .. i} end
local done, ndone, total = {}, 0, 0
for tick = 1, 300000 do
    local arrivals = rand(3)
    for a = 1, arrivals do
        enqueue(queue, {arrived = tick, work = 1 + rand(12), name = "c" .. tick .. "_" .. a})
    end
    for i = 1, 8 do
        local t = tellers[i]
        if t.busy <= tick then
            local c = dequeue(queue)
            if c ~= nil then
                t.busy = tick + c.work
                t.served = t.served + 1
                c.waited = tick - c.arrived
                total = total + c.waited
                if ndone < 200 or c.waited > done[ndone].waited then
                    local j = ndone
                    if ndone == 200 then j = j - 1 end
                    while j > 0 and done[j].waited < c.waited do
                        done[j + 1] = done[j]
                        j = j - 1
                    end
                    done[j + 1] = c
                    if ndone < 200 then ndone = ndone + 1 end
                    done[201] = nil
                end
            end
        end
    end
end
result = total + done[1].waited + tellers[1].served
