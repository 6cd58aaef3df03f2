// The neural nets of one world, updated once per world step. The world owns its manager,
// makes it current while the world is active (nets made meanwhile join it) and calls
// Update in every fixed step, after the physics step and before the agents.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Vozeru/Neural/NeuralNet.h"

#include <vector>

class NeuralNet;

class NeuralManager : public GCObject
{
public:
    NeuralManager() = default;
    NeuralManager(const NeuralManager&) = delete;
    NeuralManager& operator=(const NeuralManager&) = delete;
    // Deletes every net that remains, and stops being current.
    ~NeuralManager() override;

    // One neural step of the world: each net in turn, in the order the nets were made, runs
    // its whole step (stored genomes grew their nets under this order). A failure propagates
    // to the world step, which reports it.
    void Update();

    const std::vector<GCPtr<NeuralNet>>& GetNets() const { return myNets; }

    // World activation stores its manager here; deactivation stores null.
    static void SetCurrent(NeuralManager* manager) { ourCurrent = manager; }
    static NeuralManager* GetCurrent() { return ourCurrent; }

    // Makes a manager current for its lifetime and restores the previous one after.
    class CurrentScope
    {
    public:
        explicit CurrentScope(NeuralManager* manager) : myPrevious(ourCurrent) { ourCurrent = manager; }
        ~CurrentScope() { ourCurrent = myPrevious; }
        CurrentScope(const CurrentScope&) = delete;
        CurrentScope& operator=(const CurrentScope&) = delete;

    private:
        NeuralManager* myPrevious;
    };

private:
    friend class NeuralNet;

    std::vector<GCPtr<NeuralNet>> myNets;

    static NeuralManager* ourCurrent;
};
