local t = {1, 2, 3; x = false}
for k, v in t do y = k end
for i = 1, 10, 2 do z = i * 2 - 1 / 3 ^ 2 end
function f(a, b, ...) return a and b or arg.n, not a end
local s = "a\n\65" .. [[long
string]]
if x == nil then w = f(1, 2, 3) elseif x then w = 2 else w = 3 end
repeat local q = 1 until 1
while nil do break end
local up = 1
g = function() return %up end
o = {}
function o:m(x) return self, x end
