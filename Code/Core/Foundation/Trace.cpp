#include "Core/Foundation/Trace.h"

#include "Core/Foundation/ErrorDialog.h"
#include "Core/Foundation/ErrorLog.h"
#include "Core/Foundation/ErrorRepeats.h"
#include "Core/Foundation/Exception.h"
#include "Platform/Host/Host.h"
#include "Platform/Threads/Threads.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Set while TraceError broadcasts a line it has written to the error log already: the dialog
// it opens must not write it there a second time.
thread_local bool ourInLoggedError = false;

// Threads trace too (the servers' listeners, the clients' send and receive threads), so the set
// of sinks and every broadcast are held by one lock: a sink receives one line at a time and is
// never called once its destructor has returned. Recursive, because a sink may trace, and may
// add or remove sinks, while it handles a line.
Threads::RecursiveMutex& SinkLock()
{
    // Never destroyed, like the set it guards.
    static Threads::RecursiveMutex* ourLock = new Threads::RecursiveMutex;
    return *ourLock;
}

class SinkLockHold
{
public:
    SinkLockHold() { SinkLock().Lock(); }
    ~SinkLockHold() { SinkLock().Release(); }
    SinkLockHold(const SinkLockHold&) = delete;
    SinkLockHold& operator=(const SinkLockHold&) = delete;
};

AttributeCollection MakeChannels(const char* first, const char* second)
{
    AttributeCollection channels;
    channels += first;
    channels += second;
    return channels;
}

void Broadcast(const AttributeCollection& channels, const char* text)
{
    BuiltinTrace::EnsureExists();
    SinkLockHold hold;
    // A sink may remove itself or another sink (or add one) while it handles the line, so the
    // walk is over a copy, and a sink that has left by its turn is skipped.
    const std::set<TraceInterface*>& sinks = TraceInterface::GetSinks();
    std::vector<TraceInterface*> snapshot(sinks.begin(), sinks.end());
    for (TraceInterface* sink : snapshot)
        if (sinks.count(sink) != 0)
            sink->Trace(channels, text);
}

void BroadcastV(const AttributeCollection& channels, const char* format, va_list arguments)
    __attribute__((format(printf, 2, 0)));
void BroadcastV(const AttributeCollection& channels, const char* format, va_list arguments)
{
    std::string text = FormatV(kTraceBufferSize, format, arguments);
    Broadcast(channels, text.c_str());
}
} // namespace

std::set<TraceInterface*>& TraceInterface::GetSinks()
{
    // Never destroyed: sinks with static lifetime deregister during exit.
    static std::set<TraceInterface*>* ourSinks = new std::set<TraceInterface*>;
    return *ourSinks;
}

TraceInterface::TraceInterface()
{
    SinkLockHold hold;
    GetSinks().insert(this);
}

TraceInterface::~TraceInterface()
{
    StopReceiving();
}

void TraceInterface::StopReceiving()
{
    SinkLockHold hold;
    GetSinks().erase(this);
}

std::atomic<bool>& BuiltinTrace::ErrorDialogsEnabled()
{
    static std::atomic<bool> ourEnabled{true};
    return ourEnabled;
}

void BuiltinTrace::EnsureExists()
{
    static BuiltinTrace ourBuiltin;
}

std::atomic<bool>& BuiltinTrace::Quiet()
{
    static std::atomic<bool> ourQuiet{false};
    return ourQuiet;
}

BuiltinTrace::QuietOnStandardError::QuietOnStandardError(bool quiet) : myPrevious(Quiet())
{
    Quiet() = myPrevious || quiet;
}

BuiltinTrace::QuietOnStandardError::~QuietOnStandardError()
{
    Quiet() = myPrevious;
}

bool BuiltinTrace::DebugLinesShown()
{
    static const bool ourShown = []
    {
        const char* asked = std::getenv(kTraceDebugVariable);
        return asked && asked[0] != '\0' && std::string(asked) != "0";
    }();
    return ourShown;
}

namespace
{
// The engine's own progress lines that come again word for word (an agent of one class made by
// one messenger, again and again) are written to standard error the first time and then at the
// 10th, 100th, ... time with their count; the other sinks receive every one. Only so many
// distinct lines are remembered, past which lines are written as they come.
constexpr std::size_t kRememberedLines = 4096;

// The line to write for this occurrence of text, or "" for one held back.
std::string ThinnedLine(const std::string& line)
{
    static std::map<std::string, long>* ourCounts = new std::map<std::string, long>;
    auto found = ourCounts->find(line);
    if (found == ourCounts->end())
    {
        if (ourCounts->size() < kRememberedLines)
            ourCounts->emplace(line, 1);
        return line;
    }
    long count = ++found->second;
    if (!ErrorRepeats::IsCountToSay(count))
        return std::string();
    std::string shown = line;
    while (!shown.empty() && shown.back() == '\n')
        shown.pop_back();
    return shown + " (" + std::to_string(count) + " times so far)";
}
} // namespace

void BuiltinTrace::Trace(const AttributeCollection& channels, const char* text)
{
    std::string line = channels.ToString() + " " + text;
    bool toDialog = ErrorDialogsEnabled() && channels.Contains("error");
    // The debugger output is standard error, where a dialog that nobody can answer writes its
    // text too: there the line goes once, in the dialog's block. Debug lines go there only when
    // asked for; the other sinks receive them all.
    bool hidden = channels.Contains("debug") && !channels.Contains("error") && !DebugLinesShown();
    bool written = !Quiet() && !hidden && (!toDialog || ErrorDialogCanAsk());
    if (written)
    {
        std::string shown = line;
        if (ErrorRepeats::HoldingBack() && channels.Contains("engine") && !channels.Contains("error"))
            shown = ThinnedLine(line);
        if (!shown.empty() && shown.back() != '\n')
            shown += '\n';
        if (!shown.empty())
            Host::WriteDebuggerOutput(shown.c_str());
    }
    if (!toDialog)
        return;
    // A line written above is not written again by a box that cannot be shown.
    ErrorTraced traced = written ? ErrorTraced::ToStandardError : ErrorTraced::No;
    if (ourInLoggedError)
        ShowErrorReport(line, ErrorLogged::Already, traced);
    else
        ReportFatalErrorText(line, traced);
}

const AttributeCollection& GetDebugChannels()
{
    static const AttributeCollection ourChannels = MakeChannels("engine", "debug");
    return ourChannels;
}

const AttributeCollection& GetReleaseChannels()
{
    static const AttributeCollection ourChannels = MakeChannels("engine", "release");
    return ourChannels;
}

const AttributeCollection& GetErrorChannels()
{
    static const AttributeCollection ourChannels = MakeChannels("engine", "error");
    return ourChannels;
}

void Trace(const AttributeCollection& channels, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    BroadcastV(channels, format, arguments);
    va_end(arguments);
}

void TraceV(const AttributeCollection& channels, const char* format, va_list arguments)
{
    BroadcastV(channels, format, arguments);
}

void TraceText(const AttributeCollection& channels, const char* text)
{
    Broadcast(channels, text);
}

void TraceDebug(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    BroadcastV(GetDebugChannels(), format, arguments);
    va_end(arguments);
}

void TraceRelease(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    BroadcastV(GetReleaseChannels(), format, arguments);
    va_end(arguments);
}

void TraceError(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    try
    {
        const AttributeCollection& channels = GetErrorChannels();
        std::string text = FormatV(kTraceBufferSize, format, arguments);
        // With the dialogs off (an injected command's errors go to its session) every error is
        // the answer to what was sent, so none is held back as a repeat.
        if (!BuiltinTrace::ErrorDialogsEnabled() || ErrorRepeats::IsFirst(text))
        {
            WriteErrorLogText(text.c_str());
            struct LoggedHold
            {
                bool myPrevious = ourInLoggedError;
                LoggedHold() { ourInLoggedError = true; }
                ~LoggedHold() { ourInLoggedError = myPrevious; }
            } hold;
            Broadcast(channels, text.c_str());
        }
    }
    catch (...)
    {
        // The warning itself must not escape either: a dialog that cannot be shown
        // here would otherwise unwind through every caller of TraceError.
        try
        {
            ReportFatalError(
                "Warning: Error tracing system unstable due to previous errors.\nFormat string: %s",
                format ? format : "");
        }
        catch (...)
        {
            Host::WriteDebuggerOutput("Warning: Error tracing system unstable due to previous errors.\n");
        }
    }
    va_end(arguments);
}
