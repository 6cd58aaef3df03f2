// Which agents of one world (or of the governor) want which input: single keys, named key
// combinations, mouse motion and studio-camera samples. Every tick it compares the key-state
// table with its copy from the tick before, together with the presses and releases the polls
// recorded in between (so a quick tap is not lost), and sends the subscribers "SystemKeyDown",
// "SystemKeyUp", "SystemInputEvent" and "SystemMouse"; once a frame it sends the camera
// samples as "SystemSerialCamera". A process-wide focus stack lets one agent claim the key,
// combination and mouse input of every manager.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Agent;
struct KeyChange;
class SerialCameraReader;

class AgentInputManager : public GCObject
{
public:
    // Three key codes; -1 leaves a position empty, and a combination of three -1 is unset.
    using Combination = std::array<int, 3>;

    struct EventRecord
    {
        int myCode = 0;
        Combination myKeys[2] = {{-1, -1, -1}, {-1, -1, -1}};
        bool myLatched = false;
    };

    // The frames whose queue lengths are averaged.
    static constexpr std::size_t kQueueHistoryLength = 10;
    // More samples than this waiting at a frame are dropped, oldest first.
    static constexpr std::size_t kMaxWaitingSamples = 3;
    // While the queue has averaged more than this, the sample sent is dropped after sending.
    static constexpr double kQueueAverageLimit = 2.5;

    AgentInputManager();
    ~AgentInputManager() override;

    // The per-tick pass over keys, combinations and the mouse.
    void Update();
    // The per-frame studio-camera pass; the text reports the queue ("\n" while the camera is
    // off, "" while no sample has come yet).
    std::string UpdateSerialCamera();

    void RegisterKey(int code, const GCPtr<Agent>& agent);
    void UnregisterKey(int code, const GCPtr<Agent>& agent);
    int RegisterEvent(const std::string& name, const GCPtr<Agent>& agent);
    void UnregisterEvent(int code, const GCPtr<Agent>& agent);
    void RegisterMouse(const GCPtr<Agent>& agent);
    void UnregisterMouse(const GCPtr<Agent>& agent);
    void RegisterSerialCamera(const GCPtr<Agent>& agent);
    void UnregisterSerialCamera(const GCPtr<Agent>& agent);
    // Every subscription of the agent, and every focus entry of it.
    void UnregisterAgent(const GCPtr<Agent>& agent);

    // The studio camera's tracker is initialised and its port open.
    bool IsSerialCameraInitialised() const;
    // The end-stop file with its folder, as configured when the camera started.
    const std::string& GetEndStopsPath() const { return myEndStopsPath; }
    const std::string& GetEndStopsFileName() const { return myEndStopsFileName; }
    // How often the camera's tracker was initialised (tests watch it recover).
    int GetSerialCameraOpenCount() const;
    // Camera samples waiting for the next frame.
    std::size_t GetWaitingSerialCameraSamples() const;

    // The top of the focus stack, or the null pointer.
    static GCPtr<Agent> GetInputFocus();
    static bool SetInputFocus(const GCPtr<Agent>& agent);
    static bool ReleaseInputFocus(const GCPtr<Agent>& agent);
    // Whether the agent may receive input now (the focus rule).
    static bool MayReceive(const GCPtr<Agent>& agent);

    // Sets one of an event's combinations (which: 0 or 1); false for an unknown name or a
    // key code outside the table.
    static bool SetEventKeys(const std::string& name, int which, const Combination& keys);
    // Removes the agent from every live manager and from the focus stack.
    static void RemoveAgentEverywhere(const GCPtr<Agent>& agent);

    // Test seam: forgets the focus stack and the named combinations.
    static void ResetForTesting();

    static GCPtr<AgentInputManager> ourCurrent;
    static std::vector<GCPtr<Agent>> ourFocusStack;
    static std::map<std::string, EventRecord> ourEvents;
    static int ourNextEventCode;

private:
    void RunKeyPass(const std::vector<unsigned char>& states, const std::vector<KeyChange>& changes);
    void SendKeyMessage(const char* name, int code);
    // Whether the combination is set and held now or at any recorded change since the last pass.
    bool HeldSinceLastPass(const Combination& keys, const std::vector<unsigned char>& states,
                           const std::vector<KeyChange>& changes) const;
    void RunEventPass(const std::vector<unsigned char>& states, const std::vector<KeyChange>& changes);
    void RunMousePass();

    std::unique_ptr<SerialCameraReader> myReader;
    std::deque<int> myQueueHistory;
    std::string myLensFileName;
    std::string myEndStopsFileName;
    std::string myEndStopsPath;
    bool myReaderStarted = false;
    bool mySwitchedOff = false;
    std::multimap<int, GCPtr<Agent>> myEventSubscriptions;
    std::multimap<int, GCPtr<Agent>> myKeySubscriptions;
    std::vector<GCPtr<Agent>> myMouseSubscribers;
    std::vector<GCPtr<Agent>> mySerialCameraSubscribers;
    std::vector<unsigned char> myLastKeyStates;
    // The key changes recorded by the polls up to the previous pass.
    std::uint64_t myKeyChangesSeen = 0;
};

GCPtr<AgentInputManager> CreateAgentInputManager();
