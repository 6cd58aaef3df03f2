#include "Core/KarmaSimulator/Locatable.h"

#include <algorithm>

Locatable::LocationCallback::~LocationCallback()
{
    Detach();
}

void Locatable::LocationCallback::Detach()
{
    if (myLocatable.IsValid())
    {
        CatchUp();
        myLocatable->RemoveLocationCallback(this);
    }
    myLocatable.Reset();
}

void Locatable::LocationCallback::CatchUp()
{
    Locatable* locatable = myLocatable.Get();
    if (!myLazy || !locatable || myTakenReport == locatable->myReports)
        return;
    myTakenReport = locatable->myReports;
    // Copies: what the callback does may make a new report.
    Vector position = locatable->myReportedPosition;
    Quatn rotation = locatable->myReportedRotation;
    LocationChanged(position, rotation);
}

void Locatable::LocationCallback::SetLocatable(GCPtr<Locatable>& locatable)
{
    if (myLocatable.IsValid())
    {
        CatchUp();
        myLocatable->RemoveLocationCallback(this);
    }
    myLocatable = locatable;
    myLocatable->AddLocationCallback(this);
    myLocatable->NotifyLocation(true);
}

Locatable::~Locatable()
{
    while (!myLocationCallbacks.empty())
    {
        LocationCallback* first = myLocationCallbacks.front();
        first->Release();
        // A callback that stays in the list would be released for ever.
        if (!myLocationCallbacks.empty() && myLocationCallbacks.front() == first)
            myLocationCallbacks.erase(myLocationCallbacks.begin());
    }
}

void Locatable::NotifyLocation(bool force)
{
    if (!force && !myPlacementChanged)
        return;
    if (myLocationCallbacks.empty())
        return;
    Vector position = GetPosition();
    Quatn rotation = GetRotation();
    myReportedPosition = position;
    myReportedRotation = rotation;
    myReports++;
    // Most bodies have one follower, their visual, which follows lazily: every body reports
    // after every step, and its visual is mostly looked at once a frame, if at all.
    if (!force && myToldCallbacks == 0)
    {
        myPlacementChanged = false;
        return;
    }
    // Nothing can change a list of one before it is told, so it needs no copy.
    if (myLocationCallbacks.size() == 1)
    {
        Tell(*myLocationCallbacks.front(), position, rotation);
        myPlacementChanged = false;
        return;
    }
    // A callback may detach itself while it is told.
    std::vector<LocationCallback*> callbacks = myLocationCallbacks;
    for (LocationCallback* callback : callbacks)
    {
        if ((force || !callback->myLazy) && std::find(myLocationCallbacks.begin(), myLocationCallbacks.end(),
                                                      callback) != myLocationCallbacks.end())
            Tell(*callback, position, rotation);
    }
    myPlacementChanged = false;
}

void Locatable::Tell(LocationCallback& callback, const Vector& position, const Quatn& rotation)
{
    callback.myTakenReport = myReports;
    callback.LocationChanged(position, rotation);
}

void Locatable::AddLocationCallback(LocationCallback* callback)
{
    // Reports made before it joined are not its to take.
    callback->myTakenReport = myReports;
    myLocationCallbacks.push_back(callback);
    if (!callback->myLazy)
        myToldCallbacks++;
}

void Locatable::RemoveLocationCallback(LocationCallback* callback)
{
    auto found = std::find(myLocationCallbacks.begin(), myLocationCallbacks.end(), callback);
    if (found == myLocationCallbacks.end())
        return;
    if (!callback->myLazy)
        myToldCallbacks--;
    myLocationCallbacks.erase(found);
}
