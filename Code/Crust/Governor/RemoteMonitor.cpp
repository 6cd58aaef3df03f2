/*
 * Turns trace lines and the frame profile into text commands for a monitor program and sends them
 * over two separate socket clients. A trace line enters at Trace, waits in a queue if another
 * thread made it, and is worded by LineFor just before it goes out. The profile takes its own path
 * through OutputProfile, which rebuilds the whole text on each call. Both paths are switched by a
 * configuration variable, and a send that throws turns that variable off and drops the client.
 */
#include "Crust/Governor/RemoteMonitor.h"

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"
#include "Core/VM/AddressText.h"
#include "Core/VM/VM.h"
#include "Vozeru/Agents/Agent.h"

#include <cstdio>

namespace
{
constexpr const char* kDefaultMonitorAddress = "127.0.0.1";

AttributeCollection ChannelSet(const char* name)
{
    AttributeCollection channels;
    channels.Add(name);
    return channels;
}

// Whether the line's channels hold one of the set's.
bool Meets(const AttributeCollection& channels, const AttributeCollection& set)
{
    return channels.Match(set, AttributeCollection::kMatchIntersect);
}

// Moves from past the inserted value, so a value that itself holds a placeholder is not replaced
// again. When nothing is found, text and from stay as they are.
void Replace(std::string& text, std::size_t& from, const char* placeholder, const std::string& value)
{
    std::size_t at = text.find(placeholder, from);
    if (at == std::string::npos)
        return;
    // The 2 is the length of the placeholder, so only two-character ones such as "%x" fit.
    text.replace(at, 2, value);
    from = at + value.size();
}

std::string Printed(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", value);
    return text;
}
} // namespace

GCPtr<SockClient> RemoteMonitor::MakeClient()
{
    // Read only when a client is made: a changed "rmt_server" takes effect once the sending has
    // been switched off and on again.
    std::string address = GetConfigString("rmt_server", "");
    return GCPtr<SockClient>(new SockClient(ourPort, address.empty() ? kDefaultMonitorAddress : address));
}

void RemoteMonitor::DropReport::Note(SockClient& client)
{
    myDropped += client.TakeDroppedCount();
    if (myDropped == 0)
        return;
    double now = GetHighResolutionTime();
    // Drops inside the interval stay in myDropped and are added to the next report. A negative
    // myLastReport lets a report through at once.
    if (myLastReport >= 0 && now - myLastReport < kDropReportInterval)
        return;
    myLastReport = now;
    std::size_t dropped = myDropped;
    // Zeroed before the trace call, so that nothing reached from that call can report the same
    // drops again.
    myDropped = 0;
    TraceRelease("Remote monitor: %zu %s dropped, the monitor does not take them as fast as they come\n",
                 dropped, myWhat);
}

// Agent monitor lines pass unchanged, and that test comes first, so it wins for a line on both
// monitor channels. Other lines are wrapped in a command with their channel names in front:
// channels a and b with text hi give "[a b ] hi".
std::string Governor::RMSocket::LineFor(const AttributeCollection& channels, const char* text)
{
    static const AttributeCollection ourAgentMonitor = ChannelSet("agent_monitor");
    static const AttributeCollection ourNeuronMonitor = ChannelSet("unknownAgentMonitor");
    if (Meets(channels, ourAgentMonitor))
        return text;
    if (Meets(channels, ourNeuronMonitor))
    {
        GCPtr<Agent> agent = VM::GetCurrentAs<Agent>();
        char address[16];
        std::snprintf(address, sizeof(address), "%x", agent.Get() ? LowAddress(agent.Get()) : 0u);
        std::string line = text;
        // Shared by both replacements, so "%s" is looked for only after the inserted address. With
        // address 1f, "%x is %s" gets both values, while in "%s %x" the "%s" stays.
        std::size_t from = 0;
        Replace(line, from, "%x", address);
        Replace(line, from, "%s", Agent::GetDescription(agent.Get()));
        if (line.size() > kMonitorLineSize)
            line.resize(kMonitorLineSize);
        return line;
    }
    std::string set = "[";
    for (const std::string& name : channels.GetNames())
        set += name + " ";
    set += "]";
    return "vanetrace wendax_trace \"Wendax Trace\" \"" + set + " " + text + "\"";
}

void Governor::RMSocket::Trace(const AttributeCollection& channels, const char* text)
{
    // Sending can itself trace, for instance when the connection fails. A line that arrives during
    // a send is dropped here instead of recursing.
    if (myIsTracing)
        return;
    if (std::this_thread::get_id() != myOwner)
    {
        // Other threads never touch the client. Their lines wait until the owner thread next
        // traces, and once the queue is full the newest ones are only counted.
        if (myQueued.size() < kMonitorQueuedLines)
            myQueued.push_back({channels, text});
        else
            myQueueDropped++;
        return;
    }
    myIsTracing = true;
    try
    {
        SendQueued();
        Send(channels, text);
    }
    catch (...)
    {
        // Without this reset, one exception would silence all later tracing.
        myIsTracing = false;
        throw;
    }
    myIsTracing = false;
}

void Governor::RMSocket::SendQueued()
{
    std::vector<QueuedLine> queued;
    // Takes the lines out first, so the member queue is already empty while they are being sent.
    queued.swap(myQueued);
    std::size_t dropped = myQueueDropped;
    myQueueDropped = 0;
    for (const QueuedLine& line : queued)
        Send(line.myChannels, line.myText.c_str());
    if (dropped != 0)
        TraceRelease("Remote monitor: %zu trace lines of other threads dropped, more came than the main "
                     "thread traced meanwhile\n",
                     dropped);
}

void Governor::RMSocket::Send(const AttributeCollection& channels, const char* text)
{
    if (!GetConfigBool("monitor_socket", false))
    {
        // Closing here makes the next line after switching on again start with a new client.
        myClient.Reset();
        return;
    }
    if (!myClient.IsValid())
    {
        // A monitor that is not listening must not make tracing throw: its lines are dropped
        // until "monitor_socket" is set off and on again.
        myClient = RemoteMonitor::MakeClient();
        try
        {
            myClient->Connect(false);
        }
        catch (const Exception& error)
        {
            TraceRelease("The remote monitor is not reached, trace lines are not sent to it: %s\n",
                         error.what());
            return;
        }
    }
    try
    {
        myClient->Send(LineFor(channels, text), false, true);
        myDrops.Note(*myClient);
    }
    catch (const std::exception& error)
    {
        // Switched off before the error is traced, so later lines take the early return above
        // instead of failing again.
        SetConfigBool("monitor_socket", false);
        myClient.Reset();
        TraceError("Could not output trace data to socket. Turning off monitor.\n%s", error.what());
    }
    catch (...)
    {
        SetConfigBool("monitor_socket", false);
        myClient.Reset();
        TraceError("Could not output trace data to socket. Turning off monitor.\n");
    }
}

std::string MakeGraphLine(const std::string& prefix, const std::string& name, float value)
{
    return prefix + name + " " + Printed(value) + "\n";
}

std::string MakeProfileText(const std::vector<MonitorProfile>& profiles, const std::string& host,
                            const std::string& address, bool withGraphSetUp, const Host::MemoryStatus& memory)
{
    std::string text;
    int number = 0;
    for (const MonitorProfile& entry : profiles)
    {
        const PerformanceProfile& profile = *entry.myProfile;
        // The number counts profiles, not lines, so all sections of one profile share a head. For
        // host box and address A, the first profile's lines begin with: vaneprofile AProfile0
        // "box(A) - ".
        std::string head = "vaneprofile " + address + "Profile" + std::to_string(number++) + " \"" + host +
                           "(" + address + ") - " + entry.myText + "\" ";
        for (int section = 0; section < profile.GetNumSections(); ++section)
        {
            std::string name = profile.GetSectionName(section);
            if (!name.empty())
                text += head + name + " " + Printed(profile.GetTime(section)) + "\n";
        }
    }
    std::string graph = address + "Memory \"" + host + "(" + address + ") - Memory\" ";
    if (withGraphSetUp)
    {
        text += "creategraph " + graph + "cro \n";
        text += "setautorescale " + graph + " false true \n";
        text += "setusemilliseconds " + graph + " false \n";
        text += "specyaxis " + address + "Memory 0 0 1024000000 102400000 102400000 102400000\n";
    }
    const std::pair<const char*, std::uint32_t> series[] = {
        {"Total_used", memory.myLoad},
        {"Total_physical", memory.myTotalPhysical},
        {"Avail_physical", memory.myAvailablePhysical},
        {"Total_page", memory.myTotalPageFile},
        {"Avail_page", memory.myAvailablePageFile},
        {"Total_virtual", memory.myTotalVirtual},
        {"Avail_virtual", memory.myAvailableVirtual},
    };
    // A float holds 24 significant bits, so large figures are rounded: 16777217 is sent as
    // 16777216.000000.
    for (const auto& [name, figure] : series)
        text += MakeGraphLine("vanescope " + graph, name, static_cast<float>(figure));
    return text;
}

void Governor::OutputProfile(bool send)
{
    if (!send)
    {
        myMonitorClient.Reset();
        return;
    }
    if (!myMonitorClient.IsValid())
    {
        // The client stays when the connection fails, so that it is not tried every frame.
        myMonitorClient = RemoteMonitor::MakeClient();
        myMonitorClient->Connect(false);
        myMonitorHost = Host::GetHostName();
        myMonitorAddress = myMonitorHost.empty() ? std::string() : Host::GetHostAddress(myMonitorHost);
        // A new connection gets the graph set-up commands again, ahead of its first memory
        // figures.
        myGraphsCreated = false;
    }
    std::vector<MonitorProfile> profiles;
    for (const PerformanceProfile* profile : PerformanceProfile::GetRegistered())
        profiles.push_back({profile, profile->GetName()});
    std::string text =
        MakeProfileText(profiles, myMonitorHost, myMonitorAddress, !myGraphsCreated, Host::GetMemoryStatus());
    myGraphsCreated = true;
    try
    {
        myMonitorClient->Send(text, false, true);
        myProfileDrops->Note(*myMonitorClient);
    }
    catch (const std::exception& error)
    {
        // Tick reads this variable at its start, so the next frame calls with send false.
        SetConfigBool("performance_socket", false);
        myMonitorClient.Reset();
        TraceError("Could not output performance data to socket. Turning off performance_socket.\n%s",
                   error.what());
    }
    catch (...)
    {
        SetConfigBool("performance_socket", false);
        myMonitorClient.Reset();
        TraceError("Could not output performance data to socket. Turning off performance_socket.\n");
    }
}
