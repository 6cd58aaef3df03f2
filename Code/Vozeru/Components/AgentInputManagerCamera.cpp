/*
 * Passes studio-camera samples from a reader thread to the subscribed agents. Each
 * UpdateSerialCamera call first handles what the reader has reported, then checks the setting,
 * starts the reader if this has not been done, and takes one sample from the shared queue. The
 * queue is touched only under the reader's lock, and messages go out after that lock is released.
 * The reader is created once and kept, so its files and port are those configured at that moment.
 */
#include "Core/Foundation/Config.h"
#include "Core/Foundation/ErrorDialog.h"
#include "Core/Foundation/Trace.h"
#include "Core/Geometry/Vector.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Components/AgentInputManager.h"
#include "Vozeru/Components/InputMessages.h"
#include "Vozeru/Components/SerialCameraReader.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace
{
// The serial port of the tracking head; the first serial port unless a setting names another.
const char kDefaultSerialPort[] = "/dev/ttyS0";
constexpr std::size_t kQueueTextSize = 100;

// Joins with a slash only where one is lacking: "data" and "data/" both give "data/endstops.txt"
// for the name "endstops.txt". Without a folder the bare name is used.
std::string EndStopsPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}
} // namespace

bool AgentInputManager::IsSerialCameraInitialised() const
{
    return myReader && myReader->IsTrackerOpen();
}

int AgentInputManager::GetSerialCameraOpenCount() const
{
    return myReader ? myReader->GetOpenCount() : 0;
}

std::size_t AgentInputManager::GetWaitingSerialCameraSamples() const
{
    if (!myReader)
        return 0;
    // The reader thread shares this queue, so even asking its size needs the lock.
    std::lock_guard<std::mutex> hold(myReader->GetLock());
    return myReader->GetSamples().size();
}

std::string AgentInputManager::UpdateSerialCamera()
{
    if (myReader)
    {
        // The reader thread leaves its reports here, so that the dialog and the switch-off
        // happen on the main thread, in the world the reader belongs to.
        for (const SerialCameraReader::Report& report : myReader->TakeReports())
        {
            TraceRelease("%s", report.myReason.c_str());
            ReportFatalError("%s", report.myText.c_str());
        }
        // The flag limits this to one switch-off per manager, so the setting is not forced back to
        // false on every later frame.
        if (myReader->HasEnded() && !mySwitchedOff)
        {
            mySwitchedOff = true;
            SetConfigBool("camera_serial_input", false);
        }
    }
    // Asked after the reports are handled, so a reader that has just ended gives the switched-off
    // answer in the same call.
    if (!GetConfigBool("camera_serial_input", false))
        return "\n";
    if (!myReaderStarted)
    {
        myLensFileName = GetConfigString("camera_ecf", "psxaox.ecf");
        myEndStopsFileName = GetConfigString("camera_endstops", "endstops.txt");
        myEndStopsPath = EndStopsPath(GetConfigString("camera_endstops_folder", ""), myEndStopsFileName);
        SerialCameraFiles files;
        files.myPort = GetConfigString("camera_serial_port", kDefaultSerialPort);
        files.myLensFile = myLensFileName;
        files.myEndStopsPath = myEndStopsPath;
        myReader = std::make_unique<SerialCameraReader>(files);
        myReader->Start();
        myReaderStarted = true;
    }

    // Filled under the lock but used after it. A handler that calls GetWaitingSerialCameraSamples
    // would otherwise lock the same std::mutex twice on one thread.
    CameraSample sample;
    char text[kQueueTextSize];
    {
        std::lock_guard<std::mutex> hold(myReader->GetLock());
        std::deque<CameraSample>& samples = myReader->GetSamples();
        if (samples.empty())
            return "";
        // With 5 samples waiting, entry is 5, the two oldest go, trimmed is 3, and the oldest of
        // those left is sent.
        std::size_t entry = samples.size();
        while (samples.size() > kMaxWaitingSamples)
            samples.pop_front();
        std::size_t trimmed = samples.size();
        sample = samples.front();
        // Lengths are recorded after trimming, so each lies between 1 and kMaxWaitingSamples. An
        // empty queue returned earlier and leaves no entry.
        myQueueHistory.push_back(static_cast<int>(trimmed));
        if (myQueueHistory.size() > kQueueHistoryLength)
            myQueueHistory.pop_front();
        double average =
            static_cast<double>(std::accumulate(myQueueHistory.begin(), myQueueHistory.end(), 0)) /
            static_cast<double>(myQueueHistory.size());
        // Six lengths of 3 and four of 2 average 2.6, so the sample is removed; five of each give
        // exactly 2.5 and it stays at the front for the next frame. The local copy is sent either
        // way.
        if (average > kQueueAverageLimit)
            samples.pop_front();
        std::snprintf(text, sizeof(text), "%f, %f, %d, %d, %d", sample.myTime, average,
                      static_cast<int>(entry), static_cast<int>(trimmed), static_cast<int>(samples.size()));
    }

    ScriptValue position;
    Vector place(static_cast<float>(sample.myX), static_cast<float>(sample.myY),
                 static_cast<float>(sample.myZ));
    // If the position cannot be made into a script value, no message is sent, but the queue report
    // is still returned.
    if (VectorValue(place, position))
    {
        std::vector<ScriptValue> arguments = {NumberValue(sample.myPan),  NumberValue(sample.myTilt),
                                              NumberValue(sample.myRoll), position,
                                              NumberValue(sample.myZoom), NumberValue(sample.myFocus)};
        // The focus rule does not hold back camera samples.
        std::vector<GCPtr<Agent>> subscribers = mySerialCameraSubscribers;
        for (const GCPtr<Agent>& agent : subscribers)
            if (std::find(mySerialCameraSubscribers.begin(), mySerialCameraSubscribers.end(), agent) !=
                mySerialCameraSubscribers.end())
                SendInputMessage(agent, "SystemSerialCamera", arguments);
    }
    return text;
}
