// A model, with no engine code, of what the governor's tick does to memory (not a peer of the
// tick: its layout and its reads copy the engine's; the tick's peer is tick-peer.lua, the same
// agents in plain Lua 5.4, run by compare-tick-with-lua54.sh): 100 agents a world over 1, 10, 100 and
// 1,000 worlds. Each agent owns separately allocated blocks made in the engine's order (its
// object, reference block, script handle, globals and the library tables copied into them),
// about 20 KB an agent as the engine's are, and is fired twice a tick in the engine's order:
// its timer, which posts a message to its neighbour, then two steps later its neighbour's
// message. A firing pops the world's queue of due agents and the agent's own queue, reads the
// message, its arguments and receiver, then follows a chain through 29 lines of the agent's
// blocks (globals and library slots, table headers, handle, reference block, object), one
// dependent read after another as a lookup chain goes, with a fixed amount of work in cache
// after each read. The two firings read lines of their own, as the engine's two handlers look
// up different names: one tick reads about 60 lines an agent that the tick before left in no
// cache, the engine's count (a cache simulation of one tick at 100 worlds with the core's 1 MB
// second level as the last gives 60 read misses an agent for both). "per agent" is the time
// per agent and tick: flat when the tick is linear.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace
{
constexpr int kAgentsPerWorld = 100;
constexpr int kStepsPerTick = 4;
constexpr int kTimerPeriodSteps = 4;  // the timer fires once a tick
constexpr int kMessageDelaySteps = 2; // and its message is due two steps later
// The work after each read: a dependent chain of this many multiply-adds, a few cycles each.
// Chosen once so that the time per agent at 10 worlds, where the lines mostly stay in the
// caches, is close to the engine's; the same at every size.
constexpr int kWorkSteps = 10;
constexpr std::size_t kLineBytes = 64;

// What the firing reads in one line of a block: where it goes next (null at the chain's end).
// Blocks come from the allocator as the engine's do, so a read at a multiple of the line size
// from a block's start stays in one line.
struct ReadPoint
{
    ReadPoint* next;
    std::uint64_t value;
};

// The blocks of an agent in the order they are made, and how many of each block's lines the
// timer's firing and the message's firing read, spread over the block: the two read lines of
// their own where the block has room, as the engine's two handlers look up different names.
struct BlockShape
{
    std::size_t bytes;
    std::size_t timerReads;
    std::size_t messageReads;
};
constexpr BlockShape kAgentBlocks[] = {
    {384, 3, 3},    // the agent object's fields beyond its queue
    {64, 1, 1},     // reference block
    {48, 1, 1},     // script handle
    {48, 1, 1},     // globals header
    {2560, 12, 12}, // globals slots: 64 of 40 bytes
};
// The library tables copied into each agent's globals: a header and 26 slots each. The firings
// read the headers of the first few and the slots of the first, the one they call into.
constexpr int kLibraryTables = 16;
constexpr int kTablesEachFiringReads = 6;
constexpr BlockShape kCalledSlots = {1040, 5, 5};
constexpr BlockShape kUnreadSlots = {1040, 0, 0};

BlockShape LibraryHeader(int table)
{
    bool timer = table < kTablesEachFiringReads;
    bool message = !timer && table < 2 * kTablesEachFiringReads;
    return {48, timer ? 1u : 0u, message ? 1u : 0u};
}

enum Firing
{
    kTimer,
    kMessage
};

struct Message
{
    struct Agent* receiver;
    int period; // 0 for a one-time message
    std::vector<double> arguments;
};

struct Pending
{
    long due;
    Message* message;
};

struct Agent
{
    std::vector<Pending> queue; // a heap, soonest first
    Agent* neighbour = nullptr;
    ReadPoint* firstRead[2] = {nullptr, nullptr}; // by Firing
    std::vector<std::unique_ptr<std::byte[]>> blocks;
    std::uint64_t count = 0;
};

struct Due
{
    long due;
    Agent* owner;
};

// The order of both heaps: the soonest entry on top.
template <typename Entry>
bool Later(const Entry& a, const Entry& b)
{
    return a.due > b.due;
}

struct World
{
    std::vector<std::unique_ptr<Agent>> agents;
    std::vector<Due> queue; // a heap of agents by their soonest entry
    long now = 0;
};

std::uint64_t Work(std::uint64_t x)
{
    for (int i = 0; i < kWorkSteps; i++)
        x = x * 6364136223846793005u + 1442695040888963407u;
    return x;
}

// Where each firing's chain has got to while the blocks are made.
struct ChainEnds
{
    ReadPoint* last[2] = {nullptr, nullptr};
};

void Link(Agent& agent, ChainEnds& ends, Firing firing, ReadPoint* line)
{
    if (ends.last[firing])
        ends.last[firing]->next = line;
    else
        agent.firstRead[firing] = line;
    ends.last[firing] = line;
}

void MakeBlock(Agent& agent, const BlockShape& shape, ChainEnds& ends)
{
    auto block = std::make_unique<std::byte[]>(shape.bytes);
    std::size_t lines = (shape.bytes + kLineBytes - 1) / kLineBytes;
    std::size_t reads = shape.timerReads + shape.messageReads;
    for (std::size_t r = 0; r < reads; r++)
    {
        // Where a block has fewer lines than reads (a header), the firings share its line, each
        // with a read point of its own in it.
        std::size_t line = r * lines / reads;
        std::size_t sharing = r - (line * reads + lines - 1) / lines;
        auto* point = new (&block[line * kLineBytes + sharing * sizeof(ReadPoint)]) ReadPoint{nullptr, r + 1};
        Link(agent, ends, r < shape.timerReads ? kTimer : kMessage, point);
    }
    agent.blocks.push_back(std::move(block));
}

std::unique_ptr<Agent> MakeAgent()
{
    auto agent = std::make_unique<Agent>();
    agent->queue.reserve(4);
    ChainEnds ends;
    for (const BlockShape& shape : kAgentBlocks)
        MakeBlock(*agent, shape, ends);
    for (int t = 0; t < kLibraryTables; t++)
    {
        MakeBlock(*agent, LibraryHeader(t), ends);
        MakeBlock(*agent, t == 0 ? kCalledSlots : kUnreadSlots, ends);
    }
    return agent;
}

void Post(World& world, Agent* receiver, Message* message, long due)
{
    receiver->queue.push_back({due, message});
    std::push_heap(receiver->queue.begin(), receiver->queue.end(), Later<Pending>);
    world.queue.push_back({receiver->queue.front().due, receiver});
    std::push_heap(world.queue.begin(), world.queue.end(), Later<Due>);
}

std::uint64_t Fire(World& world, Agent& agent)
{
    std::pop_heap(agent.queue.begin(), agent.queue.end(), Later<Pending>);
    Message* message = agent.queue.back().message;
    agent.queue.pop_back();
    std::uint64_t x = agent.count + static_cast<std::uint64_t>(message->arguments.front()) +
                      (message->receiver == &agent ? 1u : 0u);
    for (const ReadPoint* line = agent.firstRead[message->period != 0 ? kTimer : kMessage]; line;
         line = line->next)
        x = Work(x + line->value);
    agent.count++;
    if (message->period != 0)
    {
        Post(world, agent.neighbour, new Message{agent.neighbour, 0, {static_cast<double>(agent.count)}},
             world.now + kMessageDelaySteps);
        agent.queue.push_back({world.now + message->period, message});
        std::push_heap(agent.queue.begin(), agent.queue.end(), Later<Pending>);
    }
    else
        delete message;
    if (!agent.queue.empty())
    {
        world.queue.push_back({agent.queue.front().due, &agent});
        std::push_heap(world.queue.begin(), world.queue.end(), Later<Due>);
    }
    return x;
}

// A world's step: every agent whose soonest entry is due fires once for it.
std::uint64_t Step(World& world)
{
    std::uint64_t sum = 0;
    while (!world.queue.empty() && world.queue.front().due <= world.now)
    {
        std::pop_heap(world.queue.begin(), world.queue.end(), Later<Due>);
        Due due = world.queue.back();
        world.queue.pop_back();
        // An agent stands in the queue once for each entry posted; only its soonest fires.
        if (!due.owner->queue.empty() && due.owner->queue.front().due <= world.now)
            sum += Fire(world, *due.owner);
    }
    world.now++;
    return sum;
}

std::vector<World> MakeWorlds(int count)
{
    std::vector<World> worlds(static_cast<std::size_t>(count));
    for (World& world : worlds)
    {
        for (int a = 0; a < kAgentsPerWorld; a++)
            world.agents.push_back(MakeAgent());
        for (int a = 0; a < kAgentsPerWorld; a++)
        {
            Agent& agent = *world.agents[static_cast<std::size_t>(a)];
            agent.neighbour = world.agents[static_cast<std::size_t>((a + 1) % kAgentsPerWorld)].get();
            Post(world, &agent, new Message{&agent, kTimerPeriodSteps, {0.0}}, 0);
        }
    }
    return worlds;
}

void FreeWorlds(std::vector<World>& worlds)
{
    for (World& world : worlds)
        for (auto& agent : world.agents)
            for (Pending& pending : agent->queue)
                delete pending.message;
}

void BM_TickMemoryModel(benchmark::State& state)
{
    int count = static_cast<int>(state.range(0));
    std::vector<World> worlds = MakeWorlds(count);
    // The first tick sets every queue in its steady state.
    for (World& world : worlds)
        for (int s = 0; s < kStepsPerTick; s++)
            Step(world);
    for (auto _ : state)
    {
        std::uint64_t sum = 0;
        for (World& world : worlds)
            for (int s = 0; s < kStepsPerTick; s++)
                sum += Step(world);
        benchmark::DoNotOptimize(sum);
    }
    FreeWorlds(worlds);
    double ticks = static_cast<double>(state.iterations());
    state.counters["agents"] = count * kAgentsPerWorld;
    state.counters["per agent"] = benchmark::Counter(
        ticks * count * kAgentsPerWorld, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_TickMemoryModel)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
} // namespace
