-- Table inserts and lookups, by number and by string key.
local t = {}
for i = 1, 300000 do
    t[i] = i
end
local s = 0
for r = 1, 40 do
    for i = 1, 300000 do
        s = s + t[i]
    end
end
local h = {}
for i = 1, 300000 do
    h["k" .. i] = i
end
for i = 1, 300000 do
    s = s + h["k" .. i]
end
local f = {}
for r = 1, 300 do
    for i = 1, 10000 do
        f.alpha = i
        f.beta = f.alpha + 1
        s = s + f.beta
    end
end
result = s
