#include "Vozeru/Neural/AccumulatorFunctionMultiply.h"

#include "Vozeru/Neural/Dendrite.h"
#include "Vozeru/Neural/Neuron.h"

double AccumulatorFunctionMultiply::Update()
{
    if (!myNeuron)
        return 0.0;
    bool any = false;
    double product = 0.0;
    for (const Dendrite* dendrite : myNeuron->GetIncoming())
    {
        product = any ? product * dendrite->GetSignal() : dendrite->GetSignal();
        any = true;
    }
    return product;
}
