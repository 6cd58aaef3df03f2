x = (1 < 2) and "a" or false
local a, b = 1
t = {[1] = 2, n = 3; 4, 5}
t.n = t[1] .. -2.5e3
