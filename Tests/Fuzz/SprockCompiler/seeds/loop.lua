local s = 0
for i = 1, 100 do s = s + i end
x = s
