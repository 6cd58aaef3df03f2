/*
 * Runs a background thread that sets up the tracker and then queues the samples it reads until the
 * destructor asks it to stop. One lock guards the samples and another the reports, while the flags
 * and the open count are atomics. The tracker pointer has no lock: it belongs to the thread while
 * that runs, and the destructor touches it only after the join. A damaged message or a closed port
 * leads to a new set-up, but a failed set-up ends the thread for good.
 */
#include "Vozeru/Components/SerialCameraReader.h"

#include "Core/File/FileSystem.h"
#include "Core/Foundation/Clock.h"
#include "Vozeru/Components/LensCalibration.h"

namespace
{
const char kInitialiseFailure[] =
    "Serial camera input caused an exception whilst initialising.\n It is likly "
    "that this will cause the engine to be unstable.";
const char kReadFailure[] = "Serial camera input caused an exception whilst reading.\n It is likly that this "
                            "will cause the engine to be unstable.";
} // namespace

SerialCameraReader::SerialCameraReader(const SerialCameraFiles& files) : myFiles(files) {}

SerialCameraReader::~SerialCameraReader()
{
    // The flag must be set before the join, or the join would wait for a loop that has no reason
    // to end.
    myStopRequested = true;
    if (myThread.joinable())
        myThread.join();
    if (myTracker)
        myTracker->Close();
}

void SerialCameraReader::Start()
{
    // A thread that has ended but was not joined still counts as joinable, so a second call does
    // nothing, even after a failed set-up.
    if (!myThread.joinable())
        myThread = std::thread(&SerialCameraReader::ReadSerialCamera, this);
}

std::vector<SerialCameraReader::Report> SerialCameraReader::TakeReports()
{
    std::lock_guard<std::mutex> hold(myReportLock);
    std::vector<Report> reports;
    reports.swap(myReports);
    return reports;
}

void SerialCameraReader::AddReport(const char* text, const std::string& reason)
{
    std::lock_guard<std::mutex> hold(myReportLock);
    myReports.push_back({text, reason});
}

bool SerialCameraReader::Initialise(std::string& reason)
{
    myTracker = std::make_unique<Tracker>(true, false, false);
    std::string detail;
    // The port is opened last, so a bad lens or end-stop file fails before the port is touched.
    if (!LoadLensCalibration(myFiles.myLensFile, detail))
    {
        reason = "Camera serial input: Error reading lens file. Turning off serial input.\n" + detail;
        return false;
    }
    ClearEndStops();
    // The end-stop file is optional: without one the cleared end stops stand.
    if (FileSystem::IsFile(myFiles.myEndStopsPath) && !ReadEndStops(myFiles.myEndStopsPath, detail))
    {
        reason = "Camera serial input: Could not read end stops file. Turning off serial input.\n" + detail;
        return false;
    }
    if (myTracker->Open(myFiles.myPort, detail) != Tracker::kOk)
    {
        reason =
            "Camera serial input: Error opening " + myFiles.myPort + ". Turning off serial input.\n" + detail;
        return false;
    }
    return true;
}

void SerialCameraReader::ReadSerialCamera()
{
    while (!myStopRequested)
    {
        if (!myTrackerOpen)
        {
            std::string reason;
            bool ready = false;
            try
            {
                ready = Initialise(reason);
            }
            catch (const std::exception& failure)
            {
                reason = failure.what();
            }
            if (!ready)
            {
                if (myTracker)
                    myTracker->Close();
                myTracker.reset();
                AddReport(kInitialiseFailure, reason);
                myEnded = true;
                return;
            }
            myOpenCount++;
            myTrackerOpen = true;
        }
        CameraSample sample;
        // This value stays when the read throws, so the thread reports the failure, waits and
        // reads again with the same tracker.
        int status = Tracker::kNoMessage;
        try
        {
            status = myTracker->Read(sample);
        }
        catch (const std::exception& failure)
        {
            AddReport(kReadFailure, failure.what());
        }
        sample.myTime = GetHighResolutionTime();
        if (status == Tracker::kChecksumFailed || status == Tracker::kNotOpen)
        {
            // A damaged message may mean a wrong lens or a port in a bad state: everything is
            // set up afresh.
            myTracker->Close();
            myTracker.reset();
            myTrackerOpen = false;
            continue;
        }
        if (status == Tracker::kNoMessage)
        {
            // Waits for the port instead of polling it, so a quiet line costs no processor.
            myTracker->WaitForInput(kIdleWaitMilliseconds);
            continue;
        }
        std::lock_guard<std::mutex> hold(mySampleLock);
        mySamples.push_back(sample);
        // With 64 samples waiting, the 65th pushes out the oldest, so a slow taker loses old
        // samples and not new ones.
        if (mySamples.size() > kMaxQueuedSamples)
            mySamples.pop_front();
    }
}
