-- Method calls through tables.
Counter = {}
function Counter.new(start)
    local o = {value = start}
    o.add = Counter.add
    o.get = Counter.get
    return o
end
function Counter:add(k)
    self.value = self.value + k
    return self
end
function Counter:get()
    return self.value
end
local c = Counter.new(0)
for i = 1, 15000000 do
    c:add(1)
end
result = c:get()
