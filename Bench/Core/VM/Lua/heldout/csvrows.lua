-- Comma-separated rows: 20,000 rows made with format, joined into pages with .., then each
-- page split back into rows and fields with strfind and strsub and summed by region.
local format = String and String.format or string.format
local strfind = String and String.strfind or string.find
local strsub = String and String.strsub or string.sub
local floor = Number and Number.floor or math.floor
local regions = {"north", "south", "east", "west", "centre"}
local pages = {}
for p = 1, 40 do
    local page = ""
    for r = 1, 500 do
        local i = (p - 1) * 500 + r
        page = page .. format("%d,%s,%s,%.2f,%d\n", i, regions[1 + i - 5 * floor(i / 5)],
            "product " .. (i * 7 - 13 * floor(i * 7 / 13)), i * 0.75, i * 3)
    end
    pages[p] = page
end
local sums, rows = {}, 0
for round = 1, 10 do
    for p = 1, 40 do
        local page, at = pages[p], 1
        while 1 do
            local e = strfind(page, "\n", at, 1)
            if e == nil then break end
            local line = strsub(page, at, e - 1)
            at = e + 1
            local fields, n, from = {}, 0, 1
            while 1 do
                local c = strfind(line, ",", from, 1)
                n = n + 1
                if c == nil then
                    fields[n] = strsub(line, from)
                    break
                end
                fields[n] = strsub(line, from, c - 1)
                from = c + 1
            end
            local region = fields[2]
            local sum = sums[region]
            if sum == nil then
                sum = {amount = 0, count = 0, last = ""}
                sums[region] = sum
            end
            sum.amount = sum.amount + tonumber(fields[4])
            sum.count = sum.count + tonumber(fields[5])
            sum.last = fields[3]
            rows = rows + 1
        end
    end
end
result = rows + sums.north.amount + sums.west.count
