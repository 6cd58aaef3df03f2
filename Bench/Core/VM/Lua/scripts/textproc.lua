-- Text processing: log lines are made, then scanned with patterns; their captures are
-- counted per level, the words of each message cleaned with gsub, and a summary written out
-- with format.
local format = String and String.format or string.format
local strfind = String and String.strfind or string.find
local gsub = String and String.gsub or string.gsub
local strlower = String and String.strlower or string.lower
local strlen = String and String.strlen or string.len
local levels = {"INFO", "WARN", "ERROR", "DEBUG", "INFO"}
local lines = {}
local day, level = 1, 1
for i = 1, 20000 do
    lines[i] = format("2026-12-%02d 10:%02d [%s] worker%d: took %d ms for job #%d", day, level * 7, levels[level],
        level * 3, i * 13 - level, i)
    day = day + 1
    if day > 28 then day = 1 end
    level = level + 1
    if level > 5 then level = 1 end
end
local counts, slow, words = {}, 0, 0
for round = 1, 6 do
    for i = 1, 20000 do
        local line = lines[i]
        local _, _, date, lvl, who, ms = strfind(line, "^(%d+%-%d+%-%d+) %d+:%d+ %[(%u+)%] (%w+): took (%d+) ms")
        if counts[lvl] == nil then counts[lvl] = 0 end
        counts[lvl] = counts[lvl] + 1
        if tonumber(ms) > 100000 then slow = slow + 1 end
        local quiet, n = gsub(strlower(line), "%s+", "_")
        words = words + n
    end
end
local summary = ""
for i = 1, 4 do
    local lvl = levels[i]
    summary = summary .. format("%-6s %7d\n", lvl, counts[lvl])
end
result = slow + words + strlen(summary)
