// One neuron: an accumulator function that makes its input from incoming signals and a
// transfer function that makes its output from that input, run in two phases so that every
// neuron of a step reads the outputs of the step before. A neuron in a bag belongs to it.
#pragma once

#include "Core/Foundation/AttributeCollection.h"
#include "Core/Foundation/GCPtr.h"
#include "Vozeru/Neural/Dendrite.h"

#include <string>
#include <vector>

class AccumulatorFunction;
class NeuralBag;
class TransferFunctionInterface;

// The output of a neuron without a transfer function: 6.66e-7 as a float, widened, so
// 6.660000053670956e-07 rather than exactly 6.66e-7.
inline constexpr double kNeuronNoTransferOutput = static_cast<double>(6.66e-7f);

class Neuron
{
public:
    // Owns both functions; either may be null. A bound neuron clamps its output to [-1, 1].
    Neuron(AccumulatorFunction* accumulator, TransferFunctionInterface* transfer, bool bound);
    Neuron(const Neuron&) = delete;
    Neuron& operator=(const Neuron&) = delete;
    // Deletes both functions and every dendrite at either end, and leaves its bag.
    ~Neuron();

    // Two phases of a neural step; the bag calls them for the neurons of the active groups.
    void Accumulate();
    void Transfer();

    // The next accumulate (transfer) step keeps the given input (output) instead of calling
    // the function; the step after uses the function again. An overridden output is still
    // clamped when the neuron is bound.
    void OverrideInput(double input);
    void OverrideOutput(double output);
    bool IsInputOverridden() const { return myInputOverridden; }
    bool IsOutputOverridden() const { return myOutputOverridden; }
    double GetInput() const { return myInput; }
    double GetOutput() const { return myOutput; }

    // The accumulated input is result - threshold + offset.
    void SetThreshold(double threshold) { myThreshold = threshold; }
    double GetThreshold() const { return myThreshold; }
    void SetOffset(double offset) { myOffset = offset; }
    double GetOffset() const { return myOffset; }
    bool IsBound() const { return myBound; }
    // A monitored neuron traces its monitor line after every transfer step.
    void SetMonitor(bool monitor) { myMonitor = monitor; }
    bool IsMonitored() const { return myMonitor; }

    void SetName(const std::string& name) { myName = name; }
    // The name; without one, the number in decimal when one was set; else empty.
    std::string GetName() const;
    // Only the first call stores its number and answers true.
    bool SetNumber(int number);
    bool GetNumber(int& number) const;

    // Group 0 is "General" and always runs; others run while they are the brain's action.
    void SetGroupId(int group) { myGroup = group; }
    int GetGroupId() const { return myGroup; }
    // Both need the neuron to be in a live bag ("Bad GCPtr dereference" otherwise). Without
    // a high-level brain on the net the group becomes 0 and every group reads "General".
    void SetGroup(const std::string& groupName);
    std::string GetGroupName() const;

    // Leaves the bag it is in and joins the new one when it is live (else no bag).
    void SetBag(const GCPtr<NeuralBag>& bag);
    // Null when the neuron is in no bag.
    GCPtr<NeuralBag> GetBag() const;

    bool HasFunctions() const { return myTransferFunction && myAccumulatorFunction; }
    TransferFunctionInterface* GetTransferFunction() const { return myTransferFunction; }
    AccumulatorFunction* GetAccumulatorFunction() const { return myAccumulatorFunction; }
    // To the accumulator function first, then to the transfer function.
    void SetParameter(const std::string& name, double value);

    // Every dendrite at either end, in the order they were attached; a dendrite from the
    // neuron to itself is listed twice, once for each end.
    const std::vector<Dendrite*>& GetDendrites() const { return myDendrites; }
    // The dendrites whose destination is this neuron, each once (a dendrite to itself
    // included), in list order: the incoming signals. Kept beside the full list because
    // every accumulate step walks it.
    const std::vector<Dendrite*>& GetIncoming() const { return myIncoming; }
    std::vector<Dendrite*> GetIncomingDendrites() const { return myIncoming; }
    // Each once, in list order.
    std::vector<Dendrite*> GetOutgoingDendrites() const;
    bool HasDendrite(const Dendrite* dendrite) const;
    // Erases the first occurrence only; the dendrite itself is not told. It stops being
    // incoming once no listing of it remains.
    void RemoveDendrite(const Dendrite* dendrite);

    // The channel set of the monitor line: { unknownAgentMonitor }. The remote-monitor sink
    // fills the line's "%x" and "%s" with the running agent's address and description.
    static const AttributeCollection& GetMonitorChannels();

private:
    friend class Dendrite;
    friend class NeuralBag;

    // Called by the dendrite for each of its ends, the destination end first.
    void AttachDendrite(Dendrite* dendrite, bool asDestination);
    void DetachDendrite(const Dendrite* dendrite, bool asDestination);
    bool HasDendriteAfterFirst(const Dendrite* dendrite) const;

    bool myMonitor = false;
    TransferFunctionInterface* myTransferFunction;
    AccumulatorFunction* myAccumulatorFunction;
    std::vector<Dendrite*> myDendrites;
    std::vector<Dendrite*> myIncoming;
    int myGroup = 0;
    // Not counted: the bag owns the neuron and deletes it before it goes itself, so the
    // link can never outlive the bag, and a count here would keep every bag with neurons
    // alive for ever.
    NeuralBag* myBag = nullptr;
    double myInput = 0.0;
    double myOutput = 0.0;
    bool myInputOverridden = false;
    bool myOutputOverridden = false;
    double myOffset = 0.0;
    std::string myName;
    double myThreshold = 0.0;
    int myNumber = 0;
    bool myHasNumber = false;
    bool myBound;
};

// Here rather than in Dendrite.h, which Neuron.h includes: it needs the neuron complete,
// and it is read once per incoming dendrite in every step.
inline double Dendrite::GetSignal() const
{
    // A dendrite whose source has gone carries nothing rather than reading freed memory.
    return mySource ? mySource->GetOutput() * myWeight : 0.0;
}
