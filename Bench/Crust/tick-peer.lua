-- The governor tick's agents written in plain Lua 5.4, as a Lua programmer would write them
-- without the engine: worlds of 100 agents, each agent a table of its own with a repeating
-- timer that counts and posts a message to its neighbour, and a message handler that counts.
-- Each world keeps its own clock, a list of timers and a queue of messages, each with the time
-- it is due. One tick covers 0.02 seconds in four steps of 0.005; in each step every world
-- in turn runs what has come due.
--
--   lua5.4 tick-peer.lua WORLDS [TICKS] [ROUNDS]
--
-- prints, for each round, the processor time per agent and tick in microseconds.

local AGENTS = 100
local STEP = 0.005
local STEPS_PER_TICK = 4

-- A world: its agents, its clock, its timers and its queue of messages.
local World = {}
World.__index = World

function World.new()
    return setmetatable({ time = 0, agents = {}, timers = {}, messages = {} }, World)
end

function World:setTimer(agent, handler, period)
    local timers = self.timers
    timers[#timers + 1] = { due = self.time + period, period = period, agent = agent, handler = handler }
end

function World:post(name, receiver, delay, ...)
    local messages = self.messages
    messages[#messages + 1] = { due = self.time + delay, name = name, receiver = receiver, args = { ... } }
end

-- One more step of the world's clock: every timer that has come due fires (and is due again a
-- period later), then every message that has come due is delivered, in the order posted;
-- messages posted meanwhile wait for the next step.
function World:step(step)
    self.time = self.time + step
    local now = self.time
    local timers = self.timers
    for i = 1, #timers do
        local timer = timers[i]
        if timer.due <= now then
            timer.agent[timer.handler](timer.agent)
            timer.due = timer.due + timer.period
        end
    end
    local waiting = self.messages
    local later = {}
    self.messages = later
    for i = 1, #waiting do
        local message = waiting[i]
        if message.due <= now then
            local receiver = message.receiver
            receiver["Message" .. message.name](receiver, table.unpack(message.args))
        else
            later[#later + 1] = message
        end
    end
end

-- The agents' class.
local Worker = {}
Worker.__index = Worker

function Worker.new(world, neighbour)
    local agent = setmetatable({ world = world, count = 0, neighbour = neighbour }, Worker)
    world.agents[#world.agents + 1] = agent
    world:setTimer(agent, "TimerWork", 0.02)
    return agent
end

function Worker:TimerWork()
    self.count = self.count + 1
    if self.neighbour then
        self.world:post("Nudge", self.neighbour, 0.01, self.count)
    end
end

function Worker:MessageNudge(n)
    self.count = self.count + 1
end

local function tick(worlds)
    for _ = 1, STEPS_PER_TICK do
        for i = 1, #worlds do
            worlds[i]:step(STEP)
        end
    end
end

local worldCount = tonumber(arg[1]) or 10
local ticks = tonumber(arg[2]) or math.max(20, 20000 // worldCount)
local rounds = tonumber(arg[3]) or 5

local worlds = {}
for i = 1, worldCount do
    local world = World.new()
    local previous = false
    for _ = 1, AGENTS do
        previous = Worker.new(world, previous)
    end
    worlds[i] = world
end

-- The first ticks fill the queues up to their steady size.
for _ = 1, 3 do
    tick(worlds)
end
for round = 1, rounds do
    local started = os.clock()
    for _ = 1, ticks do
        tick(worlds)
    end
    local seconds = os.clock() - started
    print(string.format("round %d: %d worlds, %.3f us per agent and tick", round, worldCount,
        1e6 * seconds / (ticks * worldCount * AGENTS)))
end

-- Every agent counted its timers and the messages it received: a check that the work was done.
local total = 0
for i = 1, #worlds do
    for _, agent in ipairs(worlds[i].agents) do
        total = total + agent.count
    end
end
print(string.format("counted %d", total))
