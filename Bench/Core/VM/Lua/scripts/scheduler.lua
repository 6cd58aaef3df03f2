-- A scheduler of jobs: 300 workers, each an object whose methods are called through self, take
-- jobs from a queue kept as a sorted linked list of records by due time; each job done makes a
-- new record, and the workers' tallies are summed at the end.
local floor = Number and Number.floor or math.floor
Floor = floor
seed = 12345
function rand(n)
    seed = seed * 16807
    seed = seed - 2147483647 * Floor(seed / 2147483647)
    return Floor(seed / 2147483647 * n)
end
Worker = {}
function Worker.new(id, speed)
    local w = {id = id, speed = speed, busy = 0, done = 0, load = 0}
    w.take = Worker.take
    w.finish = Worker.finish
    w.idle = Worker.idle
    return w
end
function Worker:idle(now)
    return self.busy <= now
end
function Worker:take(job, now)
    self.busy = now + job.size / self.speed
    self.load = self.load + job.size
    return self.busy
end
function Worker:finish()
    self.done = self.done + 1
end
-- The queue: a head record whose next field runs through the jobs in order of due time.
function insert(queue, job)
    local at = queue
    local after = at.next
    while after ~= nil and after.due <= job.due do
        at = after
        after = at.next
    end
    job.next = after
    at.next = job
    queue.count = queue.count + 1
end
function takefirst(queue)
    local job = queue.next
    queue.next = job.next
    job.next = nil
    queue.count = queue.count - 1
    return job
end
local workers = {}
for i = 1, 300 do
    workers[i] = Worker.new(i, 1 + rand(5))
end
local queue = {count = 0}
for i = 1, 150 do
    insert(queue, {due = rand(1000), size = 1 + rand(50), kind = rand(4)})
end
local now, turn, finished = 0, 1, 0
for step = 1, 80000 do
    local job = takefirst(queue)
    if job.due > now then now = job.due end
    local tries = 0
    local w = workers[turn]
    while not w:idle(now) and tries < 3 do
        turn = turn + 1
        if turn > 300 then turn = 1 end
        w = workers[turn]
        tries = tries + 1
    end
    local until_ = w:take(job, now)
    w:finish()
    finished = finished + 1
    insert(queue, {due = floor(until_) + rand(200), size = 1 + rand(50), kind = job.kind})
end
local total = 0
for i = 1, 300 do
    total = total + workers[i].done + floor(workers[i].load / 1000)
end
result = total + queue.count
