-- Records in a binary heap: an event queue of 4,000 pending records, 40,000 taken each at its time
-- and followed by one or two new ones, then 30,000 records sorted by a heap sort of their own, twice.
local floor = Number and Number.floor or math.floor
-- Globals, as functions see no outer locals in Sprock.
Floor = floor
seed = 4711
function rand(n)
    seed = seed * 16807
    seed = seed - 2147483647 * Floor(seed / 2147483647)
    return Floor(seed / 2147483647 * n)
end
function before(a, b)
    return a.time < b.time or (a.time == b.time and a.id < b.id)
end
function push(heap, item)
    local n = heap.n + 1
    heap.n = n
    while n > 1 do
        local parent = Floor(n / 2)
        local above = heap[parent]
        if not before(item, above) then break end
        heap[n] = above
        n = parent
    end
    heap[n] = item
end
function pop(heap)
    local top, n = heap[1], heap.n
    local last = heap[n]
    heap[n] = nil
    n = n - 1
    heap.n = n
    if n == 0 then return top end
    local i = 1
    while 1 do
        local child = i * 2
        if child > n then break end
        if child < n and before(heap[child + 1], heap[child]) then child = child + 1 end
        if not before(heap[child], last) then break end
        heap[i] = heap[child]
        i = child
    end
    heap[i] = last
    return top
end
local heap = {n = 0}
local id = 0
for i = 1, 4000 do
    id = id + 1
    push(heap, {time = rand(1000), id = id, kind = "arrive", count = 1})
end
local served, waited = 0, 0
for step = 1, 40000 do
    local e = pop(heap)
    served = served + 1
    waited = waited + e.count
    id = id + 1
    push(heap, {time = e.time + 1 + rand(50), id = id, kind = "serve", count = e.count + 1})
    if heap.n < 4000 then
        id = id + 1
        push(heap, {time = e.time + rand(100), id = id, kind = "arrive", count = 1})
    end
end
function sift(a, start, last)
    local root = start
    while root * 2 <= last do
        local child = root * 2
        if child < last and before(a[child], a[child + 1]) then child = child + 1 end
        if before(a[root], a[child]) then
            a[root], a[child] = a[child], a[root]
            root = child
        else
            return
        end
    end
end
local sorted = 0
for round = 1, 2 do
    local a, n = {}, 30000
    for i = 1, n do a[i] = {time = rand(100000), id = i, name = "r" .. i} end
    for start = Floor(n / 2), 1, -1 do sift(a, start, n) end
    for last = n, 2, -1 do
        a[1], a[last] = a[last], a[1]
        sift(a, 1, last - 1)
    end
    for i = 2, n do
        if before(a[i], a[i - 1]) then sorted = sorted - 1 end
    end
    sorted = sorted + a[1].time + a[n].time
end
result = served + waited + sorted
