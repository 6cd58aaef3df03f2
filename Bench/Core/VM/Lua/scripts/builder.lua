-- String builders: lines of a table of columns padded with strrep and joined with .. into a
-- page, a page at a time kept in a buffer that merges its pieces as a tower (each piece at
-- most as long as the one below it), then the text scanned once with strfind.
local format = String and String.format or string.format
local strrep = String and String.strrep or string.rep
local strlen = String and String.strlen or string.len
local strfind = String and String.strfind or string.find
local floor = Number and Number.floor or math.floor
Strlen = strlen
function add(stack, piece)
    local n = stack.n + 1
    stack[n] = piece
    while n > 1 and Strlen(stack[n]) >= Strlen(stack[n - 1]) do
        stack[n - 1] = stack[n - 1] .. stack[n]
        stack[n] = nil
        n = n - 1
    end
    stack.n = n
end
function join(stack)
    local text = ""
    for i = stack.n, 1, -1 do text = stack[i] .. text end
    return text
end
local total = 0
for round = 1, 22 do
    local stack = {n = 0}
    for row = 1, 12000 do
        local name = "name" .. row
        local line = name .. strrep(" ", 12 - strlen(name)) .. "|" .. format("%6d", row * round) .. "|" ..
            strrep("*", row - 20 * floor(row / 20)) .. "\n"
        add(stack, line)
    end
    local text = join(stack)
    local count, at = 0, 1
    while 1 do
        local s, e = strfind(text, "|", at, 1)
        if s == nil then break end
        count = count + 1
        at = e + 1
    end
    total = total + strlen(text) + count
end
result = total
