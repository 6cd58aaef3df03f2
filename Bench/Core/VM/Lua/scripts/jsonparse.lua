-- A parser: a text of nested objects and arrays in a JSON-like notation is made with .. and
-- format, then read back a character at a time into tables, 10 times over.
local format = String and String.format or string.format
Strsub = String and String.strsub or string.sub
Strbyte = String and String.strbyte or string.byte
Strfind = String and String.strfind or string.find
local strlen = String and String.strlen or string.len
function skip(s, i)
    local _, e = Strfind(s, "^[ \n\t]*", i)
    return e + 1
end
function parse(s, i)
    i = skip(s, i)
    local c = Strbyte(s, i)
    if c == 123 then -- {
        local obj = {}
        i = skip(s, i + 1)
        if Strbyte(s, i) == 125 then return obj, i + 1 end
        while 1 do
            local key
            key, i = parse(s, i)
            i = skip(s, i)
            i = i + 1 -- the colon
            local value
            value, i = parse(s, i)
            obj[key] = value
            i = skip(s, i)
            c = Strbyte(s, i)
            i = i + 1
            if c == 125 then return obj, i end
        end
    elseif c == 91 then -- [
        local list, n = {}, 0
        i = skip(s, i + 1)
        if Strbyte(s, i) == 93 then return list, i + 1 end
        while 1 do
            local value
            value, i = parse(s, i)
            n = n + 1
            list[n] = value
            i = skip(s, i)
            c = Strbyte(s, i)
            i = i + 1
            if c == 93 then return list, i end
        end
    elseif c == 34 then -- "
        local e = Strfind(s, '"', i + 1, 1)
        return Strsub(s, i + 1, e - 1), e + 1
    else
        local _, e = Strfind(s, "^-?[%d%.]+", i)
        return tonumber(Strsub(s, i, e)), e + 1
    end
end
local text = "["
for i = 1, 1000 do
    if i > 1 then text = text .. ",\n" end
    text = text .. format('{"id": %d, "name": "item%d", "price": %.2f, "tags": ["a%d", "b", "c"], ' ..
        '"dims": {"w": %d, "h": %d}}', i, i, i * 0.37, i, i + 1, i * 2)
end
text = text .. "]"
local total = 0
for round = 1, 10 do
    local items = parse(text, 1)
    for i = 1, 1000 do
        local item = items[i]
        total = total + item.id + item.dims.w + strlen(item.name) + strlen(item.tags[1])
    end
end
result = total + strlen(text)
