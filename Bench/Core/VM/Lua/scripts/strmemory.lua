-- The memory string building takes: 200,000 short strings made and dropped, and one text
-- grown a character at a time to 20,000 characters.
local n = 0
for i = 1, 200000 do
    local s = "s" .. i
    n = n + 1
end
local text = ""
for i = 1, 20000 do
    text = text .. "x"
end
result = n
