// The studio camera's reader thread and its sample queue: the thread opens the tracker's
// port, loads the lens calibration and the end stops, and queues every sample it decodes;
// the main thread takes them from the queue once a frame.
#pragma once

#include "Vozeru/Components/Tracker.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SerialCameraFiles
{
    std::string myPort;
    std::string myLensFile;
    // The end-stop file, with its folder.
    std::string myEndStopsPath;
};

class SerialCameraReader
{
public:
    // A reader that samples faster than the frames come keeps at most this many samples.
    static constexpr std::size_t kMaxQueuedSamples = 64;
    // How long the thread waits for a byte before it looks at its stop request again.
    static constexpr int kIdleWaitMilliseconds = 20;

    explicit SerialCameraReader(const SerialCameraFiles& files);
    // Asks the thread to stop and waits for it.
    ~SerialCameraReader();
    SerialCameraReader(const SerialCameraReader&) = delete;
    SerialCameraReader& operator=(const SerialCameraReader&) = delete;

    void Start();

    // The sample queue; held by the caller while it takes samples.
    std::mutex& GetLock() { return mySampleLock; }
    std::deque<CameraSample>& GetSamples() { return mySamples; }

    // The tracker is initialised and its port open.
    bool IsTrackerOpen() const { return myTrackerOpen; }
    // How often the tracker has been initialised.
    int GetOpenCount() const { return myOpenCount; }
    // The thread ended because it could not initialise.
    bool HasEnded() const { return myEnded; }
    // The fatal-error texts and their reasons that the thread has gathered since the last call.
    struct Report
    {
        std::string myText;
        std::string myReason;
    };
    std::vector<Report> TakeReports();

private:
    void ReadSerialCamera();
    // False with the reason when the lens, the end stops or the port fail.
    bool Initialise(std::string& reason);
    void AddReport(const char* text, const std::string& reason);

    SerialCameraFiles myFiles;
    std::unique_ptr<Tracker> myTracker;
    std::mutex mySampleLock;
    std::deque<CameraSample> mySamples;
    std::mutex myReportLock;
    std::vector<Report> myReports;
    std::atomic<bool> myStopRequested{false};
    std::atomic<bool> myTrackerOpen{false};
    std::atomic<bool> myEnded{false};
    std::atomic<int> myOpenCount{0};
    std::thread myThread;
};
