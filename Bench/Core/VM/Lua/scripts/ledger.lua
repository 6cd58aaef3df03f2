-- A ledger of payments kept as records in an array: built in rounds, each round the records
-- are settled against accounts (records too), fees are charged on the large ones and the
-- balances are checked against limits; the oldest records are replaced by new ones.
local floor = Number and Number.floor or math.floor
seed = 777
random = function()
    seed = seed * 16807
    seed = seed - 2147483647 * Floor(seed / 2147483647)
    return seed / 2147483647
end
Floor = floor
local accounts = {}
local naccounts = 200
for i = 1, naccounts do
    accounts[i] = {balance = 1000, limit = -500, paid = 0, received = 0, refused = 0}
end
local payments = {}
local npayments = 4000
for i = 1, npayments do
    payments[i] = {from = floor(random() * naccounts) + 1, to = floor(random() * naccounts) + 1,
                   amount = floor(random() * 300) + 1, fee = 0, done = 0}
end
local fees, refused = 0, 0
for round = 1, 160 do
    for i = 1, npayments do
        local p = payments[i]
        local from = accounts[p.from]
        local to = accounts[p.to]
        if p.amount > 200 then
            p.fee = p.amount * 0.01
        else
            p.fee = 0
        end
        if from.balance - p.amount - p.fee >= from.limit then
            from.balance = from.balance - p.amount - p.fee
            to.balance = to.balance + p.amount
            from.paid = from.paid + 1
            to.received = to.received + 1
            fees = fees + p.fee
            p.done = p.done + 1
        else
            from.refused = from.refused + 1
            refused = refused + 1
        end
    end
    for i = 1, naccounts do
        local a = accounts[i]
        if a.balance < 0 then
            a.balance = a.balance + 50
        end
    end
    for i = 1, npayments / 10 do
        local k = floor(random() * npayments) + 1
        payments[k] = {from = floor(random() * naccounts) + 1, to = floor(random() * naccounts) + 1,
                       amount = floor(random() * 300) + 1, fee = 0, done = 0}
    end
end
local paid, total = 0, 0
for i = 1, naccounts do
    paid = paid + accounts[i].paid
    total = total + accounts[i].balance
end
print(paid, refused, floor(fees), floor(total))
