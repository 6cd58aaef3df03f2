// Anything with a placement that others may follow: it reports changes of its position and
// rotation to a list of location callbacks.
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

        GCPtr<Locatable> myLocatable;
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

    bool myPlacementChanged = true;
    std::vector<LocationCallback*> myLocationCallbacks;
};
