-- An evaluator of expression trees: random trees of sums, products, differences, minimums and
-- variables are built, then each is walked many times by a recursive evaluator that dispatches
-- on the node's kind through a table of functions, by a visitor that counts nodes and depth,
-- and by a simplifier that folds constants into new trees.
local floor = Number and Number.floor or math.floor
Floor = floor
seed = 4711
function rand(n)
    seed = seed * 16807
    seed = seed - 2147483647 * Floor(seed / 2147483647)
    return Floor(seed / 2147483647 * n)
end
function build(depth)
    if depth == 0 or rand(4) == 0 then
        if rand(3) == 0 then
            return {kind = "var", slot = rand(4) + 1, leaf = 1}
        end
        return {kind = "num", value = rand(10), leaf = 1}
    end
    local kinds = {"add", "mul", "sub", "min"}
    return {kind = kinds[rand(4) + 1], left = build(depth - 1), right = build(depth - 1), leaf = 0}
end
Ops = {}
function Ops.num(node, env) return node.value end
function Ops.var(node, env) return env[node.slot] end
function Ops.add(node, env) return eval(node.left, env) + eval(node.right, env) end
function Ops.sub(node, env) return eval(node.left, env) - eval(node.right, env) end
function Ops.mul(node, env) return eval(node.left, env) * eval(node.right, env) end
function Ops.min(node, env)
    local a = eval(node.left, env)
    local b = eval(node.right, env)
    if a < b then return a end
    return b
end
function eval(node, env)
    return Ops[node.kind](node, env)
end
function visit(node, depth, tally)
    tally.nodes = tally.nodes + 1
    if depth > tally.depth then tally.depth = depth end
    if node.leaf == 0 then
        visit(node.left, depth + 1, tally)
        visit(node.right, depth + 1, tally)
    end
end
function simplify(node)
    if node.leaf == 1 then return node end
    local left = simplify(node.left)
    local right = simplify(node.right)
    if left.kind == "num" and right.kind == "num" then
        return {kind = "num", value = Ops[node.kind]({left = left, right = right}, nil), leaf = 1}
    end
    return {kind = node.kind, left = left, right = right, leaf = 0}
end
local trees = {}
for i = 1, 40 do trees[i] = build(9) end
local total = 0
local nodes = 0
for round = 1, 700 do
    local env = {round, round * 2, 3, round - 7}
    for i = 1, 40 do
        total = total + eval(trees[i], env)
        local tally = {nodes = 0, depth = 0}
        visit(trees[i], 0, tally)
        nodes = nodes + tally.nodes + tally.depth
        if round == 1 then trees[i] = simplify(trees[i]) end
    end
end
result = total + nodes
