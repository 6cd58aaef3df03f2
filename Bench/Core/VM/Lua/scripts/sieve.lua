-- The primes below 1,000,000 by the sieve of Eratosthenes, marks kept in an array of 0s and 1s,
-- run three times.
local n = 1000000
local count = 0
for round = 1, 3 do
    local composite = {}
    for i = 1, n do
        composite[i] = 0
    end
    local p = 2
    while p * p <= n do
        if composite[p] == 0 then
            for m = p * p, n, p do
                composite[m] = 1
            end
        end
        p = p + 1
    end
    count = 0
    for i = 2, n do
        if composite[i] == 0 then count = count + 1 end
    end
end
result = count
