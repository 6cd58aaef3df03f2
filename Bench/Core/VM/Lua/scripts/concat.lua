-- String building: a text grown piece by piece by concatenation in a loop.
local total = 0
for r = 1, 500 do
    local s = ""
    for i = 1, 2000 do
        s = s .. "ab"
    end
    if s ~= "" then total = total + 1 end
end
result = total
