// The remote monitor: an outside program that graphs what the engine sends it as text lines
// over TCP. The trace sink forwards every trace line and the monitors' sample lines; the
// profile output sends the timing profiles and memory figures once per frame. Each keeps a
// connection of its own; nothing the monitor answers is read.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/Foundation/Trace.h"
#include "Core/Networking/SockClient.h"
#include "Crust/Governor/Governor.h"
#include "Platform/Host/Machine.h"

#include <string>
#include <thread>
#include <vector>

inline constexpr int kRemoteMonitorPort = 3003;
// The neuron monitor's lines are cut to this many characters once filled in.
inline constexpr std::size_t kMonitorLineSize = 1023;
// Lines traced on other threads wait for the main thread's next line, at most this many.
inline constexpr std::size_t kMonitorQueuedLines = 256;

// The connections to the monitor are socket clients whose send threads do the sending, so a
// monitor that reads slowly or not at all never holds the tick: what does not fit in a
// client's send queue is dropped, and the drops are traced at most once a second.
namespace RemoteMonitor
{
// A client for the address in "rmt_server" (127.0.0.1 when it is empty), not connected.
GCPtr<SockClient> MakeClient();
// The monitor's port; tests point it at a listener of their own.
inline int ourPort = kRemoteMonitorPort;
inline constexpr double kDropReportInterval = 1.0;

// Counts what a client dropped and says so on the trace, at most once per interval.
class DropReport
{
public:
    explicit DropReport(const char* what) : myWhat(what) {}
    void Note(SockClient& client);

private:
    const char* myWhat;
    std::size_t myDropped = 0;
    double myLastReport = -1.0;
};
} // namespace RemoteMonitor

// The trace sink of the remote monitor, registered for the life of the Governor.
class Governor::RMSocket : public TraceInterface
{
public:
    RMSocket() = default;
    ~RMSocket() override { StopReceiving(); }
    RMSocket(const RMSocket&) = delete;
    RMSocket& operator=(const RMSocket&) = delete;

    void Trace(const AttributeCollection& channels, const char* text) override;

private:
    // The line sent for a trace line on the channels.
    static std::string LineFor(const AttributeCollection& channels, const char* text);
    void Send(const AttributeCollection& channels, const char* text);
    void SendQueued();

    struct QueuedLine
    {
        AttributeCollection myChannels;
        std::string myText;
    };

    GCPtr<SockClient> myClient;
    // The settings, the client and the counted pointers the sink uses belong to the thread that
    // made it, so a line traced on another thread (a server's listener, a client's sender)
    // waits here for that thread's next line. The broadcast's lock guards the queue, as every
    // call of Trace holds it.
    std::thread::id myOwner = std::this_thread::get_id();
    std::vector<QueuedLine> myQueued;
    std::size_t myQueueDropped = 0;
    RemoteMonitor::DropReport myDrops{"trace lines"};
    // Set while a line is handled: what the sink itself traces meanwhile (its reports of
    // drops and failures) goes to the other sinks only.
    bool myIsTracing = false;
};

// The prefix, the series name, a blank, the value with "%f" and a line feed.
std::string MakeGraphLine(const std::string& prefix, const std::string& name, float value);

// What one frame of profile output says about a profile: its sections and its text.
struct MonitorProfile
{
    const PerformanceProfile* myProfile;
    std::string myText;
};

// One frame's text: a sample line per named section of every profile, the memory graph's
// set-up lines when asked, and the seven memory samples.
std::string MakeProfileText(const std::vector<MonitorProfile>& profiles, const std::string& host,
                            const std::string& address, bool withGraphSetUp,
                            const Host::MemoryStatus& memory);
