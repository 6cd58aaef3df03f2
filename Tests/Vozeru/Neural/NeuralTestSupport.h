// Shared pieces of the neural tests: a world's manager made current, a body that stands
// in for the physics layer, a trace sink that records lines and functions that record
// calls.
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Core/Foundation/Trace.h"
#include "Vozeru/Neural/AccumulatorFunction.h"
#include "Vozeru/Neural/NeuralBag.h"
#include "Vozeru/Neural/NeuralBodyInterface.h"
#include "Vozeru/Neural/NeuralManager.h"
#include "Vozeru/Neural/NeuralNet.h"
#include "Vozeru/Neural/Neuron.h"
#include "Vozeru/Neural/TransferFunctionInterface.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A world's manager, current for the life of the fixture, as while a world is active.
class NeuralWorldTest : public ::testing::Test
{
protected:
    NeuralWorldTest() : myManager(new NeuralManager), myScope(myManager.Get()) {}

    GCPtr<NeuralNet> MakeNet() { return GCPtr<NeuralNet>(new NeuralNet); }
    GCPtr<NeuralBag> MakeBag(const GCPtr<NeuralNet>& net) { return GCPtr<NeuralBag>(new NeuralBag(net)); }
    // A bound or unbound neuron joined to the bag; the bag owns it.
    Neuron* MakeNeuron(const GCPtr<NeuralBag>& bag, AccumulatorFunction* accumulator,
                       TransferFunctionInterface* transfer, bool bound = true, const std::string& name = "")
    {
        Neuron* neuron = new Neuron(accumulator, transfer, bound);
        neuron->SetName(name);
        neuron->SetBag(bag);
        return neuron;
    }

    GCPtr<NeuralManager> myManager;
    NeuralManager::CurrentScope myScope;
};

// Where the physics layer's located object would be.
struct FakeBody : NeuralBodyInterface
{
    struct State
    {
        bool alive = true;
        Vector position;
        Quatn rotation;
    };
    explicit FakeBody(std::shared_ptr<State> state) : myState(std::move(state)) {}
    bool IsAlive() const override { return myState->alive; }
    Vector GetPosition() const override { return myState->position; }
    Quatn GetRotation() const override { return myState->rotation; }
    std::shared_ptr<State> myState;
};

struct RecordingSink : TraceInterface
{
    void Trace(const AttributeCollection& channels, const char* text) override
    {
        myChannels.push_back(channels.ToString());
        myTexts.push_back(text);
    }
    std::vector<std::string> myChannels;
    std::vector<std::string> myTexts;
};

// Records each call in a shared log and answers a fixed value.
struct RecordingAccumulator : AccumulatorFunction
{
    RecordingAccumulator(std::vector<std::string>& log, double value) : myLog(log), myValue(value) {}
    double Update() override
    {
        myLog.push_back("accumulate");
        return myValue;
    }
    void SetParameter(const std::string& name, double value) override
    {
        myLog.push_back("accumulator " + name);
    }
    std::vector<std::string>& myLog;
    double myValue;
};

struct RecordingTransfer : TransferFunctionInterface
{
    RecordingTransfer(std::vector<std::string>& log, double value) : myLog(log), myValue(value) {}
    double Evaluate(double input) override
    {
        myLog.push_back("transfer");
        return myValue;
    }
    void SetParameter(const std::string& name, double value) override { myLog.push_back("transfer " + name); }
    std::vector<std::string>& myLog;
    double myValue;
};
