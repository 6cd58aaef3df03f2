-- A table keyed by strings: counts kept under 1,000 names, read and written 15,000,000 times.
local keys = {}
local counts = {}
for i = 1, 1000 do
    keys[i] = "name" .. i
    counts[keys[i]] = 0
end
for r = 1, 15000 do
    for i = 1, 1000 do
        local k = keys[i]
        counts[k] = counts[k] + 1
    end
end
result = counts["name500"]
