-- Word frequencies: a text of 60,000 words is built in chunks of 100 with .., split with gsub
-- and a function, the words counted in a table, then listed with next and sorted by count.
local gsub = String and String.gsub or string.gsub
-- Globals, as functions see no outer locals in Sprock.
lower = String and String.strlower or string.lower
local sortlist = sort or table.sort
local vocabulary = {"the", "quick", "Brown", "fox", "jumps", "over", "lazy", "dog", "and", "runs",
    "far", "away", "from", "home", "into", "woods", "where", "owls", "sing", "Night,"}
local total = 0
for round = 1, 2 do
    local text, chunk, inchunk, k = "", "", 0, round
    for i = 1, 60000 do
        chunk = chunk .. vocabulary[k] .. " "
        k = k + 7
        if k > 20 then k = k - 20 end
        inchunk = inchunk + 1
        if inchunk == 100 then
            text = text .. chunk
            chunk, inchunk = "", 0
        end
    end
    counts = {}
    gsub(text, "(%a+)", function(word)
        word = lower(word)
        if counts[word] == nil then counts[word] = 0 end
        counts[word] = counts[word] + 1
    end)
    local list, size = {}, 0
    local word, n = next(counts, nil)
    while word ~= nil do
        size = size + 1
        list[size] = {word = word, n = n}
        word, n = next(counts, word)
    end
    sortlist(list, function(a, b) return a.n > b.n or (a.n == b.n and a.word < b.word) end)
    total = total + list[1].n + size
end
result = total
