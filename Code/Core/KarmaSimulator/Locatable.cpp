#include "Core/KarmaSimulator/Locatable.h"

#include <algorithm>

Locatable::LocationCallback::~LocationCallback()
{
    Detach();
}

void Locatable::LocationCallback::Detach()
{
    if (myLocatable.IsValid())
        myLocatable->RemoveLocationCallback(this);
    myLocatable.Reset();
}

void Locatable::LocationCallback::SetLocatable(GCPtr<Locatable>& locatable)
{
    if (myLocatable.IsValid())
        myLocatable->RemoveLocationCallback(this);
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
    // Most bodies have one follower, their visual: nothing can change the list before it is
    // told, so it needs no copy of the list (every body does this after every step).
    if (myLocationCallbacks.size() == 1)
    {
        myLocationCallbacks.front()->LocationChanged(position, rotation);
        myPlacementChanged = false;
        return;
    }
    // A callback may detach itself while it is told.
    std::vector<LocationCallback*> callbacks = myLocationCallbacks;
    for (LocationCallback* callback : callbacks)
    {
        if (std::find(myLocationCallbacks.begin(), myLocationCallbacks.end(), callback) !=
            myLocationCallbacks.end())
            callback->LocationChanged(position, rotation);
    }
    myPlacementChanged = false;
}

void Locatable::AddLocationCallback(LocationCallback* callback)
{
    myLocationCallbacks.push_back(callback);
}

void Locatable::RemoveLocationCallback(LocationCallback* callback)
{
    auto found = std::find(myLocationCallbacks.begin(), myLocationCallbacks.end(), callback);
    if (found != myLocationCallbacks.end())
        myLocationCallbacks.erase(found);
}
