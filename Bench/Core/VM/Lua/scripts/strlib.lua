-- String building with the library: texts repeated, cut into pieces and joined again.
local strrep = String and String.strrep or string.rep
local strsub = String and String.strsub or string.sub
local strlen = String and String.strlen or string.len
local total = 0
for r = 1, 20000 do
    for k = 1, 40 do
        local line = strrep("ab", 20 + k) .. strrep("-", k)
        local head = strsub(line, 1, 10)
        local middle = strsub(line, 20, 50)
        local tail = strsub(line, -15)
        total = total + strlen(head .. middle .. tail)
    end
end
result = total
