/*
 * Turns the polled key table, the recorded key changes and the mouse deltas into messages for
 * subscribed agents. Update drives the work: it takes a snapshot of the input, then runs the key,
 * combination and mouse passes against the table kept from the pass before. Subscriptions belong
 * to one manager, while the named combinations, their codes and the focus stack are static and
 * shared by all managers. Since a handler may subscribe, unsubscribe or move the focus, each pass
 * walks a copy of its subscribers and checks every agent again just before sending to it.
 */
#include "Vozeru/Components/AgentInputManager.h"

#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Components/DirectInput.h"
#include "Vozeru/Components/InputMessages.h"
#include "Vozeru/Components/KeyNames.h"
#include "Vozeru/Components/SerialCameraReader.h"

#include <algorithm>

GCPtr<AgentInputManager> AgentInputManager::ourCurrent;
std::vector<GCPtr<Agent>> AgentInputManager::ourFocusStack;
std::map<std::string, AgentInputManager::EventRecord> AgentInputManager::ourEvents;
int AgentInputManager::ourNextEventCode = 0;

namespace
{
// Every live manager, so that an agent that goes leaves all of them.
std::vector<AgentInputManager*>& LiveManagers()
{
    // Built on first use, so a manager can be constructed before this file's own statics are
    // ready.
    static std::vector<AgentInputManager*> ourManagers;
    return ourManagers;
}

bool Contains(const std::multimap<int, GCPtr<Agent>>& map, int code, const GCPtr<Agent>& agent)
{
    auto range = map.equal_range(code);
    return std::any_of(range.first, range.second,
                       [&agent](const auto& entry) { return entry.second == agent; });
}

// A repeated subscription is ignored rather than counted: the agent gets each message once, and a
// single Unsubscribe ends it however often it subscribed.
void Subscribe(std::multimap<int, GCPtr<Agent>>& map, int code, const GCPtr<Agent>& agent)
{
    // Entries of one key keep their order: insert places a new one after its equals.
    if (!Contains(map, code, agent))
        map.insert({code, agent});
}

void Unsubscribe(std::multimap<int, GCPtr<Agent>>& map, int code, const GCPtr<Agent>& agent)
{
    auto range = map.equal_range(code);
    auto found = std::find_if(range.first, range.second,
                              [&agent](const auto& entry) { return entry.second == agent; });
    // Without a match, range.second is the first entry of a later code or the end of the map, so
    // it must not be erased.
    if (found != range.second)
        map.erase(found);
}

void RemoveAll(std::multimap<int, GCPtr<Agent>>& map, const GCPtr<Agent>& agent)
{
    // Agents are the values, not the keys, so the whole map is walked. Going on from the iterator
    // that erase returns keeps the loop valid.
    for (auto entry = map.begin(); entry != map.end();)
        entry = entry->second == agent ? map.erase(entry) : std::next(entry);
}

void AddOnce(std::vector<GCPtr<Agent>>& list, const GCPtr<Agent>& agent)
{
    if (std::find(list.begin(), list.end(), agent) == list.end())
        list.push_back(agent);
}

// Takes out every equal entry, not just the first; the focus stack can hold one agent several
// times.
void Remove(std::vector<GCPtr<Agent>>& list, const GCPtr<Agent>& agent)
{
    list.erase(std::remove(list.begin(), list.end(), agent), list.end());
}

// Returns a copy in subscription order, so handlers can change the map while the caller walks the
// result.
std::vector<GCPtr<Agent>> SubscribersOf(const std::multimap<int, GCPtr<Agent>>& map, int code)
{
    std::vector<GCPtr<Agent>> agents;
    auto range = map.equal_range(code);
    for (auto entry = range.first; entry != range.second; ++entry)
        agents.push_back(entry->second);
    return agents;
}

bool IsDown(const std::vector<unsigned char>& states, int code)
{
    // The test for negative codes must come before the cast, which would turn -1 into a huge
    // index. A code outside the table counts as up.
    return code >= 0 && code < static_cast<int>(states.size()) &&
           states[static_cast<std::size_t>(code)] >= kKeyDownState;
}

bool IsSet(const AgentInputManager::Combination& keys)
{
    return std::any_of(keys.begin(), keys.end(), [](int key) { return key != -1; });
}

// Positions with -1 are skipped and other keys that are down do not matter. A combination of three
// -1 therefore holds at all times, which is why callers ask IsSet first.
bool Holds(const AgentInputManager::Combination& keys, const std::vector<unsigned char>& states)
{
    return std::all_of(keys.begin(), keys.end(),
                       [&states](int key) { return key == -1 || IsDown(states, key); });
}
} // namespace

AgentInputManager::AgentInputManager()
{
    // The list holds plain pointers that keep no manager alive; the destructor has to take this
    // one out again.
    LiveManagers().push_back(this);
}

AgentInputManager::~AgentInputManager()
{
    auto& managers = LiveManagers();
    managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
}

GCPtr<AgentInputManager> CreateAgentInputManager()
{
    return GCPtr<AgentInputManager>(new AgentInputManager);
}

void AgentInputManager::Update()
{
    std::vector<unsigned char> states = GetKeyStates();
    // Read before any message goes out, so a key change recorded while handlers run is left for
    // the next pass.
    std::uint64_t changesEnd = GetKeyChangeCount();
    // The first pass has nothing to compare with. It only stores the table and the change count,
    // so keys already down then cause no message.
    if (!myLastKeyStates.empty())
    {
        std::vector<KeyChange> changes = GetKeyChangesSince(myKeyChangesSeen);
        RunKeyPass(states, changes);
        RunEventPass(states, changes);
    }
    // Stored after both passes, because each of them still needs the previous table.
    myLastKeyStates = states;
    myKeyChangesSeen = changesEnd;
    RunMousePass();
}

void AgentInputManager::RunKeyPass(const std::vector<unsigned char>& states,
                                   const std::vector<KeyChange>& changes)
{
    // Codes in ascending order; each code's presses and releases in the order they came, so
    // that a key that went down and up since the last pass is still seen going down and up.
    std::map<int, std::vector<bool>> changesOfCode;
    for (const KeyChange& change : changes)
        changesOfCode[change.myCode].push_back(change.myDown);
    for (std::size_t i = 0; i < states.size(); i++)
    {
        int code = static_cast<int>(i);
        unsigned char before = i < myLastKeyStates.size() ? myLastKeyStates[i] : 0;
        bool downNow = states[i] >= kKeyDownState;
        auto recorded = changesOfCode.find(code);
        if (recorded == changesOfCode.end())
        {
            // A table set without recorded changes: only the difference shows.
            if (states[i] != before)
                SendKeyMessage(downNow ? "SystemKeyDown" : "SystemKeyUp", code);
            continue;
        }
        // Replays the changes from the previous state. A key that was up, with down and up
        // recorded and up now, gives one SystemKeyDown and one SystemKeyUp.
        bool down = before >= kKeyDownState;
        for (bool changedTo : recorded->second)
        {
            // A record that repeats the current state is no transition and sends nothing.
            if (changedTo == down)
                continue;
            down = changedTo;
            SendKeyMessage(down ? "SystemKeyDown" : "SystemKeyUp", code);
        }
        // The table has the last word: if the replay ends in another state, one more message
        // brings subscribers in line with it.
        if (down != downNow)
            SendKeyMessage(downNow ? "SystemKeyDown" : "SystemKeyUp", code);
    }
}

void AgentInputManager::SendKeyMessage(const char* name, int code)
{
    // A handler may change the subscriptions; one that left by its turn receives nothing.
    for (const GCPtr<Agent>& agent : SubscribersOf(myKeySubscriptions, code))
        if (Contains(myKeySubscriptions, code, agent) && MayReceive(agent))
            SendInputMessage(agent, name, {NumberValue(code)});
}

bool AgentInputManager::HeldSinceLastPass(const Combination& keys, const std::vector<unsigned char>& states,
                                          const std::vector<KeyChange>& changes) const
{
    // Needed because Holds would accept an empty combination.
    if (!IsSet(keys))
        return false;
    if (Holds(keys, states))
        return true;
    // A combination pressed and let go since the last pass held at one of the changes.
    std::vector<unsigned char> moment = myLastKeyStates;
    // Starts from the previous table, which is not tested itself: it was the current table of the
    // pass before.
    moment.resize(states.size(), 0);
    for (const KeyChange& change : changes)
    {
        if (change.myCode < 0 || change.myCode >= static_cast<int>(moment.size()))
            continue;
        // One change at a time, so the keys must have been down together. For keys 10 and 20, the
        // order 10 down, 20 down, 10 up holds after the second change; 10 down, 10 up, 20 down
        // never does.
        moment[static_cast<std::size_t>(change.myCode)] = change.myDown ? kKeyDownState : 0;
        if (Holds(keys, moment))
            return true;
    }
    return false;
}

void AgentInputManager::RunEventPass(const std::vector<unsigned char>& states,
                                     const std::vector<KeyChange>& changes)
{
    // A handler may register a new name during this loop: inserting into a std::map leaves the
    // iterators and the current record valid.
    for (auto& [name, record] : ourEvents)
    {
        bool fires = (!record.myLatched && HeldSinceLastPass(record.myKeys[0], states, changes)) ||
                     HeldSinceLastPass(record.myKeys[1], states, changes);
        if (!fires)
        {
            record.myLatched = false;
            continue;
        }
        int code = record.myCode;
        for (const GCPtr<Agent>& agent : SubscribersOf(myEventSubscriptions, code))
            if (Contains(myEventSubscriptions, code, agent) && MayReceive(agent))
                SendInputMessage(agent, "SystemInputEvent", {NumberValue(code)});
        record.myLatched = true;
    }
}

void AgentInputManager::RunMousePass()
{
    int x = GetMouseDeltaX();
    int y = GetMouseDeltaY();
    int wheel = GetMouseWheelDelta();
    if (x == 0 && y == 0 && wheel == 0)
        return;
    std::vector<GCPtr<Agent>> subscribers = myMouseSubscribers;
    for (const GCPtr<Agent>& agent : subscribers)
        if (std::find(myMouseSubscribers.begin(), myMouseSubscribers.end(), agent) !=
                myMouseSubscribers.end() &&
            MayReceive(agent))
            SendInputMessage(agent, "SystemMouse", {NumberValue(x), NumberValue(y), NumberValue(wheel)});
    // Cleared even when nobody was allowed to receive the motion, so it does not pile up behind
    // the focus.
    SetMouseDeltas(0, 0, 0);
}

void AgentInputManager::RegisterKey(int code, const GCPtr<Agent>& agent)
{
    Subscribe(myKeySubscriptions, code, agent);
}

void AgentInputManager::UnregisterKey(int code, const GCPtr<Agent>& agent)
{
    Unsubscribe(myKeySubscriptions, code, agent);
}

// The first use of a name, by whichever manager, creates its record and takes the next code; later
// calls return the same code. A new record has no keys and cannot fire until SetEventKeys gives it
// some.
int AgentInputManager::RegisterEvent(const std::string& name, const GCPtr<Agent>& agent)
{
    auto found = ourEvents.find(name);
    if (found == ourEvents.end())
    {
        EventRecord record;
        record.myCode = ourNextEventCode++;
        found = ourEvents.emplace(name, record).first;
    }
    Subscribe(myEventSubscriptions, found->second.myCode, agent);
    return found->second.myCode;
}

void AgentInputManager::UnregisterEvent(int code, const GCPtr<Agent>& agent)
{
    // The named record stays, with its keys and code, for other subscribers and later
    // registrations.
    Unsubscribe(myEventSubscriptions, code, agent);
}

void AgentInputManager::RegisterMouse(const GCPtr<Agent>& agent)
{
    AddOnce(myMouseSubscribers, agent);
}

void AgentInputManager::UnregisterMouse(const GCPtr<Agent>& agent)
{
    Remove(myMouseSubscribers, agent);
}

void AgentInputManager::RegisterSerialCamera(const GCPtr<Agent>& agent)
{
    AddOnce(mySerialCameraSubscribers, agent);
}

void AgentInputManager::UnregisterSerialCamera(const GCPtr<Agent>& agent)
{
    Remove(mySerialCameraSubscribers, agent);
}

void AgentInputManager::UnregisterAgent(const GCPtr<Agent>& agent)
{
    RemoveAll(myKeySubscriptions, agent);
    RemoveAll(myEventSubscriptions, agent);
    Remove(myMouseSubscribers, agent);
    Remove(mySerialCameraSubscribers, agent);
    // The stack is shared, so leaving one manager also gives up the agent's focus for all of them.
    Remove(ourFocusStack, agent);
}

GCPtr<Agent> AgentInputManager::GetInputFocus()
{
    return ourFocusStack.empty() ? GCPtr<Agent>() : ourFocusStack.back();
}

bool AgentInputManager::SetInputFocus(const GCPtr<Agent>& agent)
{
    // Only a repeated claim by the top is dropped. Claims by A, B and A stack three entries, and
    // A's release then hands the focus back to B.
    if (!(agent == GetInputFocus()))
        ourFocusStack.push_back(agent);
    return true;
}

bool AgentInputManager::ReleaseInputFocus(const GCPtr<Agent>& agent)
{
    // Only the top can release. With A below B, a release by A returns false and its entry stays.
    if (ourFocusStack.empty() || !(ourFocusStack.back() == agent))
        return false;
    ourFocusStack.pop_back();
    return true;
}

bool AgentInputManager::MayReceive(const GCPtr<Agent>& agent)
{
    if (ourFocusStack.empty())
        return true;
    const GCPtr<Agent>& top = ourFocusStack.back();
    // A null pointer on top opens input to everyone, even with agents stacked below it.
    return !top.IsValid() || top == agent;
}

bool AgentInputManager::SetEventKeys(const std::string& name, int which, const Combination& keys)
{
    auto found = ourEvents.find(name);
    if (found == ourEvents.end() || which < 0 || which > 1)
        return false;
    // One bad code refuses the whole combination and leaves the old keys in place. Valid codes run
    // from -1 to kKeyCount - 1.
    if (std::any_of(keys.begin(), keys.end(), [](int key) { return key < -1 || key >= kKeyCount; }))
        return false;
    found->second.myKeys[which] = keys;
    return true;
}

void AgentInputManager::RemoveAgentEverywhere(const GCPtr<Agent>& agent)
{
    for (AgentInputManager* manager : LiveManagers())
        manager->UnregisterAgent(agent);
    // UnregisterAgent clears the stack too, but it does not run when no manager is alive.
    Remove(ourFocusStack, agent);
}

void AgentInputManager::ResetForTesting()
{
    ourFocusStack.clear();
    ourEvents.clear();
    // Live managers keep their subscriptions, and numbering starts at 0 again, so an old
    // subscription to code 0 would match the next new name.
    ourNextEventCode = 0;
}
