// The engine's one diagnostic broadcast: a line goes, with its channels, to every
// registered sink. The built-in sink writes to the debugger output and opens the
// fatal-error dialog for lines on the "error" channel.
#pragma once

#include "Core/Foundation/AttributeCollection.h"

#include <atomic>
#include <cstdarg>
#include <set>

// Trace lines and error-log lines are formatted into buffers of this size.
inline constexpr unsigned int kTraceBufferSize = 65535;

// Threads trace too, so a sink is handed one line at a time under the broadcast's lock, and may
// be handed one from any thread. A sink joins the broadcast as its base part is built, before its
// own members are: one whose Trace reads them is made before another thread may trace to it.
class TraceInterface
{
public:
    TraceInterface();
    virtual ~TraceInterface();
    TraceInterface(const TraceInterface&) = delete;
    TraceInterface& operator=(const TraceInterface&) = delete;

    // One line; the text carries whatever line ends its caller put in it.
    virtual void Trace(const AttributeCollection& channels, const char* text) {}

    static std::set<TraceInterface*>& GetSinks();

protected:
    // Leaves the broadcast, waiting for a line being handed to any sink meanwhile. A sink whose
    // Trace reads its own members calls it first in its destructor, before those members go.
    void StopReceiving();
};

class BuiltinTrace : public TraceInterface
{
public:
    void Trace(const AttributeCollection& channels, const char* text) override;

    // The error-dialog switch, on at start. The script-injection server clears it while
    // it runs injected text. Atomic, as a line traced on any thread reads it.
    static std::atomic<bool>& ErrorDialogsEnabled();

    // Made by the first broadcast, so it receives that first line too.
    static void EnsureExists();

    // Whether lines on the debug channel reach standard error: only when the environment
    // variable kTraceDebugVariable is set (and not "0") when the first line is written.
    static bool DebugLinesShown();
    static constexpr const char* kTraceDebugVariable = "WENDAX_TRACE_DEBUG";

    // While one lives, the built-in sink writes nothing to standard error: for a text that is
    // about to go there as an error dialog's block. The other sinks receive every line.
    class QuietOnStandardError
    {
    public:
        explicit QuietOnStandardError(bool quiet);
        ~QuietOnStandardError();
        QuietOnStandardError(const QuietOnStandardError&) = delete;
        QuietOnStandardError& operator=(const QuietOnStandardError&) = delete;

    private:
        bool myPrevious;
    };

private:
    static std::atomic<bool>& Quiet();
};

void Trace(const AttributeCollection& channels, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void TraceV(const AttributeCollection& channels, const char* format, va_list arguments)
    __attribute__((format(printf, 2, 0)));
void TraceText(const AttributeCollection& channels, const char* text);

void TraceDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));   // { engine, debug }
void TraceRelease(const char* format, ...) __attribute__((format(printf, 1, 2))); // { engine, release }
// Writes the error log, then broadcasts on { engine, error }. Never throws.
void TraceError(const char* format, ...) __attribute__((format(printf, 1, 2)));

const AttributeCollection& GetDebugChannels();
const AttributeCollection& GetReleaseChannels();
const AttributeCollection& GetErrorChannels();
