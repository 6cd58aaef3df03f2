-- A document writer: a tree of 2,000 nodes written as nested tags with attributes, the text
-- escaped with gsub and the attributes with format, built with ..; then its tags counted.
local format = String and String.format or string.format
Format = format
Gsub = String and String.gsub or string.gsub
local strlen = String and String.strlen or string.len
function escape(text)
    text = Gsub(text, "&", "&amp;")
    text = Gsub(text, "<", "&lt;")
    return Gsub(text, ">", "&gt;")
end
function write(node, depth)
    local pad = ""
    for i = 1, depth do pad = pad .. "  " end
    local text = pad .. Format('<%s id="%d" weight="%.2f">', node.tag, node.id, node.weight)
    if node.children ~= nil then
        text = text .. "\n"
        local kids = node.children
        for i = 1, kids.n do text = text .. write(kids[i], depth + 1) end
        text = text .. pad
    else
        text = text .. escape(node.text)
    end
    return text .. "</" .. node.tag .. ">\n"
end
local root, id = {tag = "doc", id = 0, weight = 0, children = {n = 0}}, 0
local groups = {}
for g = 1, 40 do
    id = id + 1
    local group = {tag = "group", id = id, weight = g / 3, children = {n = 0}}
    root.children.n = root.children.n + 1
    root.children[root.children.n] = group
    for k = 1, 50 do
        id = id + 1
        group.children.n = group.children.n + 1
        group.children[group.children.n] = {tag = "item", id = id, weight = k * 0.1,
            text = "value " .. k .. " < limit & more > " .. g}
    end
end
local total = 0
for round = 1, 40 do
    local doc = write(root, 0)
    local _, tags = Gsub(doc, "<item", "")
    total = total + strlen(doc) + tags
end
result = total
