// A simulator made current for one test, with helpers to make bodies and run world steps.
#pragma once

#include "Core/KarmaSimulator/Body.h"
#include "Core/KarmaSimulator/ContactObject.h"
#include "Core/KarmaSimulator/KarmaSimulator.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace PhysicsTesting
{
class SimulatorTest : public ::testing::Test
{
protected:
    SimulatorTest() : mySimulator(std::make_unique<KarmaSimulator>())
    {
        KarmaSimulator::ourCurrent = mySimulator.get();
    }
    ~SimulatorTest() override
    {
        KarmaSimulator::ourCurrent = nullptr;
        mySimulator.reset();
    }

    GCPtr<Body> MakeBody(bool dynamic, int shape, const Vector& dimensions, const Vector& position,
                         double density = 1.0)
    {
        return GCPtr<Body>(
            new Body(mySimulator.get(), dynamic, dimensions, position, Quatn(), shape, density));
    }

    // The floor: a fixed box whose top face is the plane y = 0.
    GCPtr<Body> MakeFloor() { return MakeBody(false, kGeometryBox, Vector(100, 2, 100), Vector(0, -1, 0)); }

    // World updates of dt seconds each, with the callbacks delivered after every one.
    void Run(int updates, double dt = 0.01)
    {
        for (int i = 0; i < updates; i++)
        {
            mySimulator->Step(dt);
            mySimulator->ProcessCallbacks();
        }
    }

    Testing::ScopedStore myStore;
    std::unique_ptr<KarmaSimulator> mySimulator;
};

// Records every contact report and every delivery turn.
class RecordingCallback : public ContactObject::ContactCallback
{
public:
    explicit RecordingCallback(std::vector<std::pair<RecordingCallback*, ContactObject*>>* order = nullptr)
        : myOrder(order)
    {
    }
    void Release() override { myReleased++; }
    void NotifyContact(const GCPtr<ContactObject>& other, const Physics::Contact*, int count) override
    {
        myContacts++;
        myPoints += count;
        myLastOther = other.Get();
        if (myOrder)
            myOrder->push_back({this, other.Get()});
    }
    void DoCallback() override { myDeliveries++; }

    std::vector<std::pair<RecordingCallback*, ContactObject*>>* myOrder;
    int myReleased = 0;
    int myContacts = 0;
    int myPoints = 0;
    int myDeliveries = 0;
    ContactObject* myLastOther = nullptr;
};
} // namespace PhysicsTesting
