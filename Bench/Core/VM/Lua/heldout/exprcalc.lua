-- An expression calculator: 3,000 expressions made as text are split into tokens with
-- strfind, parsed by recursive descent into tables of nodes, and evaluated, 10 times over.
local format = String and String.format or string.format
local floor = Number and Number.floor or math.floor
Strfind = String and String.strfind or string.find
Strsub = String and String.strsub or string.sub
function tokens(text)
    local list, n, at = {}, 0, 1
    while 1 do
        local s, e = Strfind(text, "^%s*", at)
        at = e + 1
        s, e = Strfind(text, "^%d+%.?%d*", at)
        if s ~= nil then
            n = n + 1
            list[n] = {kind = "num", value = tonumber(Strsub(text, s, e))}
        else
            s, e = Strfind(text, "^[%+%-%*/%(%)]", at)
            if s == nil then break end
            n = n + 1
            list[n] = {kind = Strsub(text, s, e)}
        end
        at = e + 1
    end
    n = n + 1
    list[n] = {kind = "end"}
    return list
end
-- The parser's position lives in the token list, as functions see no outer locals.
function primary(ts)
    local t = ts[ts.at]
    ts.at = ts.at + 1
    if t.kind == "num" then return t end
    if t.kind == "-" then return {kind = "neg", a = primary(ts)} end
    local e = sum(ts)
    ts.at = ts.at + 1 -- the closing bracket
    return e
end
function product(ts)
    local left = primary(ts)
    while ts[ts.at].kind == "*" or ts[ts.at].kind == "/" do
        local op = ts[ts.at].kind
        ts.at = ts.at + 1
        left = {kind = op, a = left, b = primary(ts)}
    end
    return left
end
function sum(ts)
    local left = product(ts)
    while ts[ts.at].kind == "+" or ts[ts.at].kind == "-" do
        local op = ts[ts.at].kind
        ts.at = ts.at + 1
        left = {kind = op, a = left, b = product(ts)}
    end
    return left
end
function eval(node)
    local k = node.kind
    if k == "num" then return node.value end
    if k == "neg" then return -eval(node.a) end
    local a, b = eval(node.a), eval(node.b)
    if k == "+" then return a + b end
    if k == "-" then return a - b end
    if k == "*" then return a * b end
    if b == 0 then return 0 end
    return a / b
end
local texts = {}
for i = 1, 3000 do
    texts[i] = format("(%d + %d.5) * %d - -%d / (%d + 1) + (%d * (%d - %d))", i, i + 1, i - 7 * floor(i / 7),
        i * 3, i, i + 2, i, i + 4)
end
local total = 0
for round = 1, 10 do
    for i = 1, 3000 do
        local ts = tokens(texts[i])
        ts.at = 1
        total = total + eval(sum(ts))
    end
end
result = total
