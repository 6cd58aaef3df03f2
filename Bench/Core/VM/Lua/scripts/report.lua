-- A text report: rows of formatted fields with bars of repeated characters, each row added to
-- the page with .., and the page's length summed.
local format = String and String.format or string.format
local strrep = String and String.strrep or string.rep
local strlen = String and String.strlen or string.len
local names = {"apples", "pears", "plums", "cherries", "grapes", "lemons", "limes", "figs"}
local total = 0
for page = 1, 3000 do
    local text = format("Page %d\n%s\n", page, strrep("=", 40))
    local kind = 1
    for row = 1, 40 do
        local amount = page * row
        local filled = row
        if filled > 20 then filled = 40 - row end
        local bar = strrep("#", filled) .. strrep(".", 20 - filled)
        text = text .. format("%3d %-10s %8d %9.2f |%s|\n", row, names[kind], amount, amount / 7, bar)
        kind = kind + 1
        if kind > 8 then kind = 1 end
    end
    text = text .. strrep("-", 40) .. "\n"
    total = total + strlen(text)
end
result = total
