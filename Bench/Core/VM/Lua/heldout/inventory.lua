-- An inventory of items under built names: names made with format and .. are added, looked
-- up, and removed again in waves, so the table and the strings grow and shrink; every wave
-- ends with a listing by next, sorted.
local format = String and String.format or string.format
local sortlist = sort or table.sort
local floor = Number and Number.floor or math.floor
local items, count, checks = {}, 0, 0
for wave = 1, 30 do
    for i = 1, 6000 do
        local name = format("item-%d-%d", wave, i)
        items[name] = {qty = i, where = "shelf " .. (i - 40 * floor(i / 40))}
        count = count + 1
    end
    for i = 1, 6000, 2 do
        local name = "item-" .. wave .. "-" .. i
        if items[name] ~= nil then checks = checks + items[name].qty end
        items[name] = nil
        count = count - 1
    end
    if wave > 2 then
        for i = 2, 6000, 2 do
            items[format("item-%d-%d", wave - 2, i)] = nil
            count = count - 1
        end
    end
    local list, n = {}, 0
    local k = next(items, nil)
    while k ~= nil do
        n = n + 1
        list[n] = k
        k = next(items, k)
    end
    sortlist(list)
    checks = checks + n
end
result = checks + count
