-- A serializer: 400 records of nested tables written out as text (keys sorted, strings quoted
-- with format's %q, numbers with %d and %.3f), each record's text grown with .. and the whole
-- written 60 times over.
local format = String and String.format or string.format
local strlen = String and String.strlen or string.len
local sortlist = sort or table.sort
Format = format
Sort = sortlist
function write(value, indent)
    local kind = type(value)
    if kind == "number" then
        if value == Floor(value) then return Format("%d", value) end
        return Format("%.3f", value)
    elseif kind == "string" then
        return Format("%q", value)
    elseif kind == "table" then
        local keys, n = {}, 0
        local k = next(value, nil)
        while k ~= nil do
            n = n + 1
            keys[n] = k
            k = next(value, k)
        end
        Sort(keys, function(a, b) return tostring(a) < tostring(b) end)
        local inner = indent .. "  "
        local text = "{\n"
        for i = 1, n do
            local key = keys[i]
            local name
            if type(key) == "string" then name = key else name = "[" .. Format("%d", key) .. "]" end
            text = text .. inner .. name .. " = " .. write(value[key], inner) .. ",\n"
        end
        return text .. indent .. "}"
    end
    return "nil"
end
Floor = Number and Number.floor or math.floor
local records = {}
for i = 1, 400 do
    records[i] = {
        id = i,
        name = "record number " .. i,
        position = {x = i * 1.5, y = i * 0.25, z = -i},
        tags = {"alpha", "beta", "gamma" .. i},
        stats = {hits = i * 3, misses = i, ratio = i / 7, label = "s" .. i},
    }
end
local total = 0
for round = 1, 60 do
    for i = 1, 400 do
        local text = "record " .. i .. " = " .. write(records[i], "") .. "\n"
        total = total + strlen(text)
    end
end
result = total
