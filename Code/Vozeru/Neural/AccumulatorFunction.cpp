/*
 * Gives accumulators their shared inputs: the signal sum and count from the owning neuron, and the
 * brain reached through neuron, bag and net.
 */
#include "Vozeru/Neural/AccumulatorFunction.h"

#include "Core/Foundation/Exception.h"
#include "Vozeru/Neural/Dendrite.h"
#include "Vozeru/Neural/HLBInterface.h"
#include "Vozeru/Neural/NeuralBag.h"
#include "Vozeru/Neural/NeuralNet.h"
#include "Vozeru/Neural/Neuron.h"

double AccumulatorFunction::SumOfSignals(int& count) const
{
    // The count lets callers tell no signals from signals that sum to zero.
    count = myNeuron ? static_cast<int>(myNeuron->GetIncomingSignals().size()) : 0;
    return myNeuron ? myNeuron->SumOfIncomingSignals() : 0.0;
}

HLBInterface& AccumulatorFunction::GetHighLevelBrain() const
{
    if (!myNeuron)
        ThrowException("Bad GCPtr dereference");
    return *myNeuron->GetBag()->GetNet()->GetHighLevelBrain();
}
