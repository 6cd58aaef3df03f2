// The remote monitor: an outside program that graphs what the engine sends it as text lines
// over TCP. The trace sink forwards every trace line and the monitors' sample lines; the
// profile output sends the timing profiles and memory figures once per frame. Each keeps a
// connection of its own; nothing the monitor answers is read.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/Foundation/Trace.h"
#include "Crust/Governor/Governor.h"
#include "Platform/Host/Machine.h"
#include "Platform/Net/Net.h"

#include <string>
#include <vector>

inline constexpr int kRemoteMonitorPort = 3003;
// The neuron monitor's lines are cut to this many characters once filled in.
inline constexpr std::size_t kMonitorLineSize = 1023;

// A connection to the monitor; every text sent is followed by CR LF.
class MonitorClient : public GCObject
{
public:
    MonitorClient(const std::string& address, int port) : myAddress(address), myPort(port) {}

    // Throws "Injection client failed to connect on port %d\n%s".
    void Connect();
    // Drops the text while not connected. A failed send closes the connection and throws
    // "Injection client failed to send at all\n%s".
    void Send(const std::string& text);
    bool IsConnected() const { return myStream.IsOpen(); }

    // A client for the address in "rmt_server" (127.0.0.1 when it is empty), not connected.
    static GCPtr<MonitorClient> ForMonitor();
    // The monitor's port; tests point it at a listener of their own.
    static inline int ourPort = kRemoteMonitorPort;

private:
    std::string myAddress;
    int myPort;
    Net::TcpStream myStream;
};

// The trace sink of the remote monitor, registered for the life of the Governor.
class Governor::RMSocket : public TraceInterface
{
public:
    void Trace(const AttributeCollection& channels, const char* text) override;

private:
    // The line sent for a trace line on the channels.
    static std::string LineFor(const AttributeCollection& channels, const char* text);

    GCPtr<MonitorClient> myClient;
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
