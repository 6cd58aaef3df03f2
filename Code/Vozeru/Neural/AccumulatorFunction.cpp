#include "Vozeru/Neural/AccumulatorFunction.h"

#include "Core/Foundation/Exception.h"
#include "Vozeru/Neural/Dendrite.h"
#include "Vozeru/Neural/HLBInterface.h"
#include "Vozeru/Neural/NeuralBag.h"
#include "Vozeru/Neural/NeuralNet.h"
#include "Vozeru/Neural/Neuron.h"

double AccumulatorFunction::SumOfSignals(int& count) const
{
    double sum = 0.0;
    count = 0;
    if (!myNeuron)
        return sum;
    const std::span<const IncomingSignal> signals = myNeuron->GetIncomingSignals();
    for (const IncomingSignal& signal : signals)
        sum += *signal.mySourceOutput * signal.myWeight;
    count = static_cast<int>(signals.size());
    return sum;
}

HLBInterface& AccumulatorFunction::GetHighLevelBrain() const
{
    if (!myNeuron)
        ThrowException("Bad GCPtr dereference");
    return *myNeuron->GetBag()->GetNet()->GetHighLevelBrain();
}
