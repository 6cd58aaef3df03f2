// One neuron: an accumulator function that makes its input from incoming signals and a
// transfer function that makes its output from that input, run in two phases so that every
// neuron of a step reads the outputs of the step before. A neuron in a bag belongs to it.
#pragma once

#include "Core/Foundation/AttributeCollection.h"
#include "Core/Foundation/GCPtr.h"
#include "Vozeru/Neural/AccumulatorFunction.h"
#include "Vozeru/Neural/Dendrite.h"
#include "Vozeru/Neural/InlineTransferFunction.h"
#include "Vozeru/Neural/NeuralMemory.h"
#include "Vozeru/Neural/NeuronOutputStore.h"
#include "Vozeru/Neural/TransferFunctionBound.h"
#include "Vozeru/Neural/TransferFunctionInterface.h"
#include "Vozeru/Neural/TransferFunctionSine.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class NeuralBag;

// The output of a neuron without a transfer function: 6.66e-7 as a float, widened, so
// 6.660000053670956e-07 rather than exactly 6.66e-7.
inline constexpr double kNeuronNoTransferOutput = static_cast<double>(6.66e-7f);

// One incoming signal as the accumulate step reads it: the place of the source's output and
// the weight, copied from the dendrite and refreshed whenever the dendrite changes, so that a
// step reads no dendrite. A dendrite without a source reads the place of no source, 0.0, with
// a zero weight.
struct IncomingSignal
{
    std::uint32_t mySource;
    double myWeight;
};

// What a neural step reads and writes of one neuron. It lives in the neuron, and, while the
// neuron's net is packed, in the net's array of the cores of all its neurons in step order,
// so that a step walks contiguous memory instead of chasing each neuron.
struct NeuronCore
{
    static constexpr std::uint8_t kInputOverridden = 1;
    static constexpr std::uint8_t kOutputOverridden = 2;
    static constexpr std::uint8_t kBound = 4;
    static constexpr std::uint8_t kMonitor = 8;
    // The accumulator is a plain sum, which the step computes itself (set once: the neuron
    // keeps its functions for life).
    static constexpr std::uint8_t kSumsSignals = 16;

    double myInput;
    double myOffset;
    double myThreshold;
    // The parameters of a transfer function of an inline kind, which reads them here too.
    TransferParameters myTransfer;
    // How many incoming signals the neuron has in its net's packed copy; the packed step finds
    // each neuron's signals after those of the neurons before it.
    std::uint32_t mySignalCount;
    // The output's place in the output store: it stays there when the core moves.
    std::uint32_t myOutput;
    int myGroup;
    TransferKind myTransferKind;
    std::uint8_t myFlags;
};
// One cache line, side by side with the next neuron's.
static_assert(sizeof(NeuronCore) <= 64);

class Neuron : public NeuralAllocated
{
public:
    // Owns both functions; either may be null. A bound neuron clamps its output to [-1, 1].
    Neuron(AccumulatorFunction* accumulator, TransferFunctionInterface* transfer, bool bound);
    Neuron(const Neuron&) = delete;
    Neuron& operator=(const Neuron&) = delete;
    // Deletes both functions and every dendrite at either end, and leaves its bag.
    ~Neuron();

    // Two phases of a neural step; the bag calls them for the neurons of the active groups.
    void Accumulate()
    {
        AccumulateCore(
            myCore, [this] { return this; }, [this] { return myCore; });
    }
    void Transfer()
    {
        TransferCore(
            myCore, [this] { return this; }, [this] { return myCore; });
    }
    // The same on a core, for the net's walk over its array of cores: `owner` gives the
    // neuron, read only for what the core does not hold. A function may move the core it
    // runs for (by taking its neuron out of the net); `findCore` then gives where the core is
    // now, so that the result lands in it.
    template <class FindOwner, class FindCore>
    static void AccumulateCore(NeuronCore* core, FindOwner owner, FindCore findCore)
    {
        if (!(core->myFlags & NeuronCore::kInputOverridden))
        {
            double accumulated = 0.0;
            if (core->myFlags & NeuronCore::kSumsSignals)
                accumulated = owner()->SumOfIncomingSignals();
            else if (AccumulatorFunction* accumulator = owner()->myAccumulatorFunction)
            {
                accumulated = accumulator->Update();
                core = findCore();
            }
            core->myInput = accumulated - core->myThreshold + core->myOffset;
        }
        core->myFlags &= ~NeuronCore::kInputOverridden;
    }
    template <class FindOwner, class FindCore>
    static void TransferCore(NeuronCore* core, FindOwner owner, FindCore findCore)
    {
        double output;
        if (core->myFlags & NeuronCore::kOutputOverridden)
            output = NeuronOutputStore::Outputs()[core->myOutput];
        else if (core->myTransferKind == TransferKind::Other)
        {
            output = owner()->myTransferFunction->Evaluate(core->myInput);
            core = findCore();
        }
        else
            output = InLineOutput(*core);
        if (core->myFlags & NeuronCore::kBound)
            output = Clamp(output);
        NeuronOutputStore::Outputs()[core->myOutput] = output;
        core->myFlags &= ~NeuronCore::kOutputOverridden;
        if (core->myFlags & NeuronCore::kMonitor)
            owner()->TraceMonitor(output);
    }
    // The transfer step of a core whose transfer calls nothing (none of its own, no monitor
    // line), given the outputs; answers false, and does nothing, for any other.
    static bool TransferInLine(NeuronCore& core, double* outputs)
    {
        constexpr std::uint8_t kCalling = NeuronCore::kOutputOverridden | NeuronCore::kMonitor;
        if ((core.myFlags & kCalling) || core.myTransferKind == TransferKind::Other) [[unlikely]]
            return false;
        double output = InLineOutput(core);
        if (core.myFlags & NeuronCore::kBound)
            output = Clamp(output);
        outputs[core.myOutput] = output;
        return true;
    }

    // The next accumulate (transfer) step keeps the given input (output) instead of calling
    // the function; the step after uses the function again. An overridden output is still
    // clamped when the neuron is bound.
    void OverrideInput(double input);
    void OverrideOutput(double output);
    bool IsInputOverridden() const { return myCore->myFlags & NeuronCore::kInputOverridden; }
    bool IsOutputOverridden() const { return myCore->myFlags & NeuronCore::kOutputOverridden; }
    double GetInput() const { return myCore->myInput; }
    double GetOutput() const { return NeuronOutputStore::Outputs()[myCore->myOutput]; }

    // The accumulated input is result - threshold + offset.
    void SetThreshold(double threshold) { myCore->myThreshold = threshold; }
    double GetThreshold() const { return myCore->myThreshold; }
    void SetOffset(double offset) { myCore->myOffset = offset; }
    double GetOffset() const { return myCore->myOffset; }
    bool IsBound() const { return myCore->myFlags & NeuronCore::kBound; }
    // A monitored neuron traces its monitor line after every transfer step.
    void SetMonitor(bool monitor)
    {
        myCore->myFlags =
            monitor ? myCore->myFlags | NeuronCore::kMonitor : myCore->myFlags & ~NeuronCore::kMonitor;
    }
    bool IsMonitored() const { return myCore->myFlags & NeuronCore::kMonitor; }

    void SetName(const std::string& name) { myName = name; }
    // The name; without one, the number in decimal when one was set; else empty.
    std::string GetName() const;
    // Only the first call stores its number and answers true.
    bool SetNumber(int number);
    bool GetNumber(int& number) const;

    // Group 0 is "General" and always runs; others run while they are the brain's action.
    void SetGroupId(int group);
    int GetGroupId() const { return myCore->myGroup; }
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
    // The entries of that list whose destination is this neuron, in list order: a dendrite
    // from the neuron to itself comes twice, so its signal counts twice.
    std::vector<Dendrite*> GetIncomingDendrites() const;
    // The same, as the accumulate step reads them; each carries the output at its source's
    // place in the output store times its weight.
    std::span<const IncomingSignal> GetIncomingSignals() const { return myIncoming; }
    // Their sum in list order, from 0.0: what the plain-sum accumulators give.
    double SumOfIncomingSignals() const
    {
        const double* outputs = NeuronOutputStore::Outputs();
        double sum = 0.0;
        for (const IncomingSignal& signal : myIncoming)
            sum += outputs[signal.mySource] * signal.myWeight;
        return sum;
    }
    // Each once, in list order.
    std::vector<Dendrite*> GetOutgoingDendrites() const;
    bool HasDendrite(const Dendrite* dendrite) const;
    // Erases the first occurrence only; the dendrite itself is not told.
    void RemoveDendrite(const Dendrite* dendrite);

    // The channel set of the monitor line: { unknownAgentMonitor }. The remote-monitor sink
    // fills the line's "%x" and "%s" with the running agent's address and description.
    static const AttributeCollection& GetMonitorChannels();

private:
    friend class Dendrite;
    friend class NeuralBag;
    friend class NeuralNet;

    // What the transfer of an inline kind, or none, gives.
    static double InLineOutput(const NeuronCore& core)
    {
        if (core.myTransferKind == TransferKind::Bound)
            return TransferFunctionBound::Of(core.myTransfer, core.myInput);
        if (core.myTransferKind == TransferKind::Sine)
            return TransferFunctionSine::Of(core.myTransfer, core.myInput);
        return kNeuronNoTransferOutput;
    }
    // The clamp of a bound neuron: above 1 to 1, below -1 or not a number to -1, both tests
    // strict. In this order each choice is one instruction (maxsd, minsd).
    static double Clamp(double output)
    {
        const double atLeastMinusOne = output > -1.0 ? output : -1.0;
        return atLeastMinusOne < 1.0 ? atLeastMinusOne : 1.0;
    }

    // Called by the dendrite for each of its ends, the destination end first.
    void AttachDendrite(Dendrite* dendrite);
    void DetachDendrite(const Dendrite* dendrite);
    // Makes the incoming signals again from the dendrite list.
    void RefreshIncoming();
    // Moves the core back into the neuron, before the neuron leaves its net's array.
    void UseOwnCore();
    // Points the neuron, and its transfer function when that keeps its parameters in the core,
    // at the core's new place, to which it has been copied.
    void MoveCoreTo(NeuronCore* core);
    void MarkNetUnpacked() const;
    // The monitor line of one transfer.
    void TraceMonitor(double output) const;

    // Where the core is now: the neuron's own, or its place in its net's array.
    NeuronCore* myCore;
    NeuronCore myOwnCore;
    TransferFunctionInterface* myTransferFunction;
    AccumulatorFunction* myAccumulatorFunction;
    std::vector<IncomingSignal> myIncoming;
    std::vector<Dendrite*> myDendrites;
    // Not counted: the bag owns the neuron and deletes it before it goes itself, so the
    // link can never outlive the bag, and a count here would keep every bag with neurons
    // alive for ever.
    NeuralBag* myBag = nullptr;
    std::string myName;
    int myNumber = 0;
    bool myHasNumber = false;
};

// Here rather than in Dendrite.h, which Neuron.h includes: it needs the neuron complete.
inline double Dendrite::GetSignal() const
{
    // A dendrite whose source has gone carries nothing rather than reading freed memory.
    return mySource ? mySource->GetOutput() * myWeight : 0.0;
}
