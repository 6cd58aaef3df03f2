-- A reader of settings: a text of 400 sections of key = value lines, with comments and blank
-- lines, made once and read 40 times a line at a time with find and sub into a table of
-- sections, through a reader object whose methods are called on each line; the numbers are
-- summed and the names measured.
local format = String and String.format or string.format
Strfind = String and String.strfind or string.find
Strsub = String and String.strsub or string.sub
Strbyte = String and String.strbyte or string.byte
Strlen = String and String.strlen or string.len
Reader = {}
function Reader.new(text)
    local r = {text = text, at = 1, line = 0, sections = {}, current = nil}
    r.nextline = Reader.nextline
    r.handle = Reader.handle
    return r
end
function Reader:nextline()
    local s = self.text
    if self.at > Strlen(s) then return nil end
    local e = Strfind(s, "\n", self.at, 1)
    local line = Strsub(s, self.at, e - 1)
    self.at = e + 1
    self.line = self.line + 1
    return line
end
function Reader:handle(line)
    if line == "" then return end
    local c = Strbyte(line, 1)
    if c == 35 then return end -- #
    if c == 91 then -- [
        local _, _, name = Strfind(line, "^%[([%w_]+)%]")
        local section = {name = name, count = 0}
        self.sections[name] = section
        self.current = section
        return
    end
    local _, _, key, value = Strfind(line, "^([%w_]+)%s*=%s*(.*)$")
    local section = self.current
    local number = tonumber(value)
    if number ~= nil then section[key] = number else section[key] = value end
    section.count = section.count + 1
end
local text = ""
local parts, n = {}, 0
for i = 1, 400 do
    n = n + 1
    parts[n] = format("[section_%d]\n# settings of part %d\n", i, i)
    for k = 1, 8 do
        n = n + 1
        parts[n] = format("key%d = %d\nlabel%d = name_%d_%d\n\n", k, i * k, k, i, k)
    end
end
local pieces, count = {}, 0
for i = 1, n do
    text = text .. parts[i]
    if Strlen(text) > 2000 then
        count = count + 1
        pieces[count] = text
        text = ""
    end
end
count = count + 1
pieces[count] = text
text = ""
for i = 1, count do text = text .. pieces[i] end
local total = 0
for round = 1, 40 do
    local r = Reader.new(text)
    local line = r:nextline()
    while line ~= nil do
        r:handle(line)
        line = r:nextline()
    end
    for i = 1, 400 do
        local s = r.sections["section_" .. i]
        total = total + s.count + s.key3 + Strlen(s.label5)
    end
end
result = total
