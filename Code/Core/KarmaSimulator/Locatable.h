// Anything with a placement that others may follow: it reports changes of its position and
// rotation to a list of location callbacks. A callback that follows lazily is not told of each
// report as it is made: it takes the last one when it next needs it (CatchUp), which spares a
// world the visit of every follower after every step when nothing looks at them in between.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"
#include "Core/KarmaSimulator/PhysicsObject.h"

#include <vector>

class Locatable : public virtual GCObject
{
public:
    class LocationCallback : public CallbackInterface
    {
    public:
        ~LocationCallback() override;
        virtual void Detach();
        virtual void LocationChanged(const Vector& position, const Quatn& rotation) = 0;
        // Leaves the current locatable, joins the new one and reports its placement to
        // every callback of it at once.
        void SetLocatable(GCPtr<Locatable>& locatable);
        // A lazy follower takes the report made last when it has not taken it yet, so that it
        // stands where it would stand had it been told of every report.
        void CatchUp();

        GCPtr<Locatable> myLocatable;
        // Set by a follower before it joins a locatable, and never changed while it follows.
        bool myLazy = false;
        // The report the callback last took.
        unsigned myTakenReport = 0;
    };

    Locatable() = default;
    ~Locatable() override;
    Locatable(const Locatable&) = delete;
    Locatable& operator=(const Locatable&) = delete;

    virtual Vector GetPosition() = 0;
    virtual Quatn GetRotation() = 0;
    // Reports the placement when it may have changed since the last report, or when forced.
    virtual void NotifyLocation(bool force);

    void AddLocationCallback(LocationCallback* callback);
    void RemoveLocationCallback(LocationCallback* callback);

    // Gives the callback the placement of the report just made.
    void Tell(LocationCallback& callback, const Vector& position, const Quatn& rotation);

    bool myPlacementChanged = true;
    std::vector<LocationCallback*> myLocationCallbacks;
    // Those of the callbacks that are told of every report as it is made.
    std::size_t myToldCallbacks = 0;
    // The placement of the last report, and how many reports were made.
    Vector myReportedPosition;
    Quatn myReportedRotation;
    unsigned myReports = 0;
};
