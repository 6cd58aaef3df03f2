/*
 * Multiplies the incoming signals, each read as the source's stored output times its weight.
 */
#include "Vozeru/Neural/AccumulatorFunctionMultiply.h"

#include "Vozeru/Neural/Dendrite.h"
#include "Vozeru/Neural/Neuron.h"
#include "Vozeru/Neural/NeuronOutputStore.h"

double AccumulatorFunctionMultiply::Update()
{
    if (!myNeuron)
        return 0.0;
    const double* outputs = NeuronOutputStore::Outputs();
    bool any = false;
    double product = 0.0;
    for (const IncomingSignal& incoming : myNeuron->GetIncomingSignals())
    {
        const double signal = outputs[incoming.mySource] * incoming.myWeight;
        // The first signal replaces the 0.0 start, which would otherwise hold the product at zero.
        product = any ? product * signal : signal;
        any = true;
    }
    return product;
}
