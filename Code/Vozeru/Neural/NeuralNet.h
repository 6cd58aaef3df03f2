// A creature's brain: one bag of neurons per body segment, an optional high-level brain
// whose action picks the neuron groups that run, and an on/off switch. A net belongs to the
// neural manager that was current when it was made, and ends by forced deletion (its agent's
// part, or its manager's destructor), since the manager and its bags count it.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Vozeru/Neural/HLBInterface.h"
#include "Vozeru/Neural/NeuralBag.h"
#include "Vozeru/Neural/Neuron.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class NeuralBag;
class NeuralManager;

class NeuralNet : public GCObject
{
public:
    // Made with new only, while a neural manager is current (a world is active); joins
    // that manager, which holds it from then on. Throws when no manager is current.
    NeuralNet();
    NeuralNet(const NeuralNet&) = delete;
    NeuralNet& operator=(const NeuralNet&) = delete;
    // Deletes its bags, then leaves its manager.
    ~NeuralNet() override;

    // One neural step of this net: every bag accumulates, then every bag transfers. Does
    // nothing while the net is not active.
    void Update();

    // Asks for the memory the packed walk starts with, ahead of the step.
    void PrefetchStep() const;

    int GetNumNeurons() const;

    // Takes the bag out of the net (its net becomes null); no effect when it is not here.
    void RemoveBag(const GCPtr<NeuralBag>& bag);
    // Takes the bags of segments that leave the creature out of the net. Dendrites coming
    // into them from other neurons are deleted now; those going out stay until their
    // neurons go. Every bag given must be live ("Bad GCPtr dereference").
    void RemoveBags(const std::vector<GCPtr<NeuralBag>>& bags);
    const std::vector<GCPtr<NeuralBag>>& GetBags() const { return myBags; }

    NeuralManager* GetManager() const { return myManager; }

    // Replacing the brain releases the previous one; neurons keep their group ids.
    void SetHighLevelBrain(const GCPtr<HLBInterface>& brain) { myHighLevelBrain = brain; }
    const GCPtr<HLBInterface>& GetHighLevelBrain() const { return myHighLevelBrain; }

    // An inactive net changes no input or output; overrides wait until it is active again.
    void SetActive(bool active) { myActive = active; }
    bool IsActive() const { return myActive; }

private:
    friend class NeuralBag;
    friend class Neuron;

    void Accumulate();
    void Transfer();
    // Where the walk over the packed copy is in the incoming signals (those of the neuron it
    // is at, when the phase reads them), and where the outputs are.
    struct SignalCursor
    {
        const std::uint32_t* mySources;
        const double* myWeights;
        double* myOutputs;
    };
    // One phase over every bag: a bag's run over its live list from a place with runBagFrom;
    // a packed neuron of the phase's groups with runInLine, which answers whether it could
    // run the neuron without calling anything, else with runCalling, which calls a function
    // (which may change the net) and is given the neuron's place in the packed copy.
    template <bool kReadsSignals, class RunInLine, class RunCalling>
    void RunPhase(void (NeuralBag::*runBagFrom)(std::size_t, int), RunInLine runInLine,
                  RunCalling runCalling);
    // The packed part of a phase, with or without testing each neuron's group; gives the bag
    // the live lists go on from.
    template <bool kGroups, bool kReadsSignals, class RunInLine, class RunCalling>
    std::size_t WalkPacked(void (NeuralBag::*runBagFrom)(std::size_t, int), RunInLine runInLine,
                           RunCalling runCalling);
    // A neuron of the packed walk whose accumulator is not a plain sum, or whose input is
    // overridden; one whose transfer calls a function or traces.
    void AccumulatePackedCore(std::uint32_t k);
    void TransferPackedCore(std::uint32_t k);
    // The sum of a plain accumulator over the signals at the cursor.
    static double SumOfSignals(const SignalCursor& signals, std::uint32_t count);
    // A phase over the bags' lists, from the given bag on: how the step goes on once a function
    // has changed the net under the packed walk.
    void RunLiveBags(std::size_t b, void (NeuralBag::*runBagFrom)(std::size_t, int));
    void EndBagRun();
    // Copies the cores and the incoming signals of all its neurons side by side, in step
    // order, and points each neuron at its core in the copy.
    void PackSignals();
    // The brain's action, which runs besides group 0; 0 without a brain.
    int GetAction() const;

    NeuralManager* myManager;
    std::vector<GCPtr<NeuralBag>> myBags;
    GCPtr<HLBInterface> myHighLevelBrain;
    bool myActive = true;
    // Whether every neuron of the net has its core in the packed copy; any change to a
    // neuron's signals or to the net's neurons clears it.
    bool myPacked = false;
    // Where each bag's neurons begin in the packed cores, then one past the last (with no
    // bag). The bags are live while the net stays packed.
    struct PackedBag
    {
        std::uint32_t myFirst;
        NeuralBag* myBag;
    };
    // The packed copy in one block, so that a net's step reads one run of memory: its bags,
    // the cores of all its neurons in step order, their incoming signals side by side (the
    // places of the sources' outputs, then the weights: 12 bytes a signal), and whose each
    // core is (for what the cores do not hold).
    struct PackedBlock
    {
        PackedBlock() = default;
        PackedBlock(std::size_t bags, std::size_t neurons, std::size_t signals);

        struct Free
        {
            void operator()(std::byte* storage) const;
        };
        std::unique_ptr<std::byte[], Free> myStorage;
        std::size_t myBagCount = 0;
        // Whether every neuron is in group 0; a neuron whose group changes unpacks its net.
        bool myAllGeneral = false;
        PackedBag* myBags = nullptr;
        NeuronCore* myCores = nullptr;
        std::uint32_t* mySources = nullptr;
        double* myWeights = nullptr;
        Neuron** myNeurons = nullptr;
    };
    static constexpr std::size_t kLine = 64;
    static constexpr std::size_t RoundUp(std::size_t size, std::size_t unit)
    {
        return (size + unit - 1) / unit * unit;
    }
    PackedBlock myPackedBlock;
    // The bag whose neurons run now, and the net's count of it once it has been removed
    // meanwhile.
    NeuralBag* myRunningBag = nullptr;
    GCPtr<NeuralBag> myRunningBagHold;
};
